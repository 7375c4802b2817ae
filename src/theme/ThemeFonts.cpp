/*
 * Loads the font files the views need and builds QFont values from them. The family getters run
 * ensureLoaded() first, then ask the font database and fall back to a system font if the family is
 * missing. The font builders pass that family through sized(), and the QML-callable methods
 * forward to the builders.
 */
#include "theme/ThemeFonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QMutex>

#include <cmath>

namespace {

const QString monospacedName = QStringLiteral("JetBrains Mono");
const QString roundedName = QStringLiteral("Comfortaa");

void addFolder(const QString &family, const QString &folder)
{
    // A family Qt already lists needs no files added. A missing folder yields an empty list below,
    // so nothing is added.
    if (QFontDatabase::hasFamily(family))
        return;
    const QDir dir(folder);
    for (const QString &file : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        QFontDatabase::addApplicationFont(dir.filePath(file));
}

} // namespace

ThemeFonts::ThemeFonts(QObject *parent)
    : QObject(parent)
{
    ensureLoaded();
}

void ThemeFonts::ensureLoaded()
{
    static QMutex mutex;
    static bool done = false;
    const QMutexLocker lock(&mutex);
    if (done)
        return;
    // Other threads cannot see this early, as the lock is held until the function returns. The
    // folders are tried once per process, whether or not fonts were found.
    done = true;
    addFolder(monospacedName, QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono"));
    addFolder(roundedName, QStringLiteral("/usr/share/fonts/truetype/comfortaa"));
    addFolder(
        QStringLiteral("Material Icons"), QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont"));
}

QString ThemeFonts::monospacedFamily()
{
    ensureLoaded();
    if (QFontDatabase::hasFamily(monospacedName))
        return monospacedName;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ThemeFonts::roundedFamily()
{
    ensureLoaded();
    if (QFontDatabase::hasFamily(roundedName))
        return roundedName;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont ThemeFonts::sized(const QString &family, qreal size, QFont::Weight weight)
{
    QFont font(family);
    const double whole = std::round(size);
    // Pixel sizes are integers: 13 becomes 13 pixels, while 12.5 becomes 12.5 x 0.75 = 9.375
    // points.
    if (std::abs(size - whole) < 1e-6 && whole >= 1)
        font.setPixelSize(int(whole));
    else
        font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

QFont ThemeFonts::monospacedFont(qreal size, QFont::Weight weight)
{
    QFont font = sized(monospacedFamily(), size, weight);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont ThemeFonts::roundedFont(qreal size, QFont::Weight weight)
{
    return sized(roundedFamily(), size, weight);
}

QFont ThemeFonts::mono(qreal size, int weight) const
{
    return monospacedFont(size, QFont::Weight(weight));
}

QFont ThemeFonts::rounded(qreal size, int weight) const
{
    return roundedFont(size, QFont::Weight(weight));
}
