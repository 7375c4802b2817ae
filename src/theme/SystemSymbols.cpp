#include "theme/SystemSymbols.h"

#include "theme/ThemeFonts.h"

#include <QHash>

namespace {

// Material Icons code points (the font's own names in the comments). The icon font has one
// filled style, so outlined and filled variants of a symbol share a glyph where it has no
// separate outline icon. Its speakers carry at most two waves, so the three loudness steps start
// from the bare speaker: each step of the volume chip still adds a wave.
const QHash<QString, char16_t> &table()
{
    static const QHash<QString, char16_t> symbols {
        {QStringLiteral("mic.fill"), 0xe029},                      // mic
        {QStringLiteral("speaker.fill"), 0xe04e},                  // volume_mute
        {QStringLiteral("speaker.slash.fill"), 0xe04f},            // volume_off
        {QStringLiteral("speaker.wave.1.fill"), 0xe04e},           // volume_mute
        {QStringLiteral("speaker.wave.2.fill"), 0xe04d},           // volume_down
        {QStringLiteral("speaker.wave.3.fill"), 0xe050},           // volume_up
        {QStringLiteral("app.dashed"), 0xe3c2},                    // crop_free
        {QStringLiteral("chevron.up"), 0xe5ce},                    // expand_less
        {QStringLiteral("chevron.down"), 0xe5cf},                  // expand_more
        {QStringLiteral("checkmark.square.fill"), 0xe834},         // check_box
        {QStringLiteral("checkmark.square"), 0xe834},              // check_box
        {QStringLiteral("square"), 0xe835},                        // check_box_outline_blank
        {QStringLiteral("checkmark"), 0xe5ca},                     // check
        {QStringLiteral("checkmark.seal"), 0xef76},                // verified
        {QStringLiteral("waveform"), 0xe1b8},                      // graphic_eq
        {QStringLiteral("waveform.path"), 0xe6e1},                 // show_chart
        {QStringLiteral("stop.fill"), 0xe047},                     // stop
        {QStringLiteral("exclamationmark"), 0xe645},               // priority_high
        {QStringLiteral("number"), 0xe9ef},                        // tag
        {QStringLiteral("square.grid.2x2"), 0xe9b0},               // grid_view
        {QStringLiteral("person.crop.square"), 0xe851},            // account_box
        {QStringLiteral("chart.bar.xaxis"), 0xe26b},               // bar_chart
        {QStringLiteral("creditcard"), 0xe870},                    // credit_card
        {QStringLiteral("list.bullet.rectangle"), 0xe0ee},         // list_alt
        {QStringLiteral("character.bubble"), 0xe8e2},              // translate
        {QStringLiteral("clock"), 0xe8b5},                         // schedule
        {QStringLiteral("clock.arrow.circlepath"), 0xe889},        // history
        {QStringLiteral("timer"), 0xe425},                         // timer
        {QStringLiteral("dot.radiowaves.left.and.right"), 0xe1e2}, // wifi_tethering
        {QStringLiteral("doc.text.magnifyingglass"), 0xe880},      // find_in_page
        {QStringLiteral("desktopcomputer"), 0xe30c},               // desktop_windows
        {QStringLiteral("pencil"), 0xe3c9},                        // edit
        {QStringLiteral("arrow.down.to.line.compact"), 0xf090},    // download
    };
    return symbols;
}

constexpr char16_t fallbackCodePoint = 0xe8fd; // help_outline

} // namespace

SystemSymbols::SystemSymbols(QObject *parent)
    : QObject(parent)
{
    ThemeFonts::ensureLoaded();
}

QString SystemSymbols::lookup(const QString &name)
{
    const auto found = table().constFind(name);
    return QString(QChar(found == table().constEnd() ? fallbackCodePoint : *found));
}

bool SystemSymbols::contains(const QString &name)
{
    return table().contains(name);
}

QStringList SystemSymbols::names()
{
    QStringList all = table().keys();
    all.sort();
    return all;
}

QString SystemSymbols::fallbackGlyph()
{
    return QString(QChar(fallbackCodePoint));
}

QString SystemSymbols::fontFamily()
{
    return QStringLiteral("Material Icons");
}

QFont SystemSymbols::symbolFont(qreal size, QFont::Weight weight)
{
    ThemeFonts::ensureLoaded();
    return ThemeFonts::sized(fontFamily(), size, weight);
}

QString SystemSymbols::glyph(const QString &name) const
{
    return lookup(name);
}

QFont SystemSymbols::font(qreal size, int weight) const
{
    return symbolFont(size, QFont::Weight(weight));
}
