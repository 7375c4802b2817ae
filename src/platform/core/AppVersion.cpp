/*
 * Turns dotted text into a list of numbers and orders such lists. The constructor is private, so
 * outside code gets a version through parsing, which yields at least one component within the
 * bounds below. Ordering pads the shorter list with zeros, and equality is defined through
 * ordering so that the two cannot disagree.
 */
#include "platform/core/AppVersion.h"

#include <QStringList>

namespace {
// Bounds that keep every component inside quint32 and a hostile feed from handing over a
// version of thousands of components.
constexpr int maxComponents = 8;
// Nine digits reach at most 999999999, below the quint32 limit of 4294967295; a tenth digit could
// overflow the sum built in parse.
constexpr int maxDigits = 9;
} // namespace

AppVersion::AppVersion(QList<quint32> components)
    : m_components(std::move(components))
{ }

std::optional<AppVersion> AppVersion::parse(const QString &text)
{
    QStringView view = QStringView(text).trimmed();
    if (view.startsWith(u'v') || view.startsWith(u'V'))
        view = view.mid(1);
    if (view.isEmpty())
        return std::nullopt;

    QList<quint32> components;
    for (QStringView part : view.split(u'.')) {
        // The count is tested before appending, so a ninth part fails; "1..2" and "1." fail on
        // their empty part.
        if (part.isEmpty() || part.size() > maxDigits || components.size() == maxComponents)
            return std::nullopt;
        quint32 value = 0;
        for (QChar c : part) {
            // Only ASCII digits: QChar::isDigit would also accept other scripts' digits.
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + quint32(c.unicode() - u'0');
        }
        components.append(value);
    }
    return AppVersion(std::move(components));
}

QString AppVersion::toString() const
{
    QStringList parts;
    for (quint32 component : m_components)
        parts.append(QString::number(component));
    return parts.join(u'.');
}

std::strong_ordering AppVersion::operator<=>(const AppVersion &other) const
{
    const qsizetype length = std::max(m_components.size(), other.m_components.size());
    for (qsizetype i = 0; i < length; ++i) {
        const quint32 mine = i < m_components.size() ? m_components[i] : 0;
        const quint32 theirs = i < other.m_components.size() ? other.m_components[i] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

bool AppVersion::operator==(const AppVersion &other) const
{
    return (*this <=> other) == std::strong_ordering::equal;
}
