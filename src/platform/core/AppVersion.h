#pragma once

#include <QList>
#include <QString>

#include <compare>
#include <optional>

/**
 * @brief A dotted numeric program version ("1.10.2"), compared component by component.
 *
 * Missing trailing components count as zero, so "1.2" equals "1.2.0", and "1.10" is above "1.9".
 * A plain value type, usable from any thread.
 */
class AppVersion
{
public:
    /**
     * @brief Reads @p text: one to eight decimal components of at most nine digits each, separated
     * by single dots, optionally after one leading "v" or "V"; surrounding white space is ignored.
     *
     * Anything else (empty text, letters, a suffix such as "-beta", empty components) gives none,
     * so a version this program cannot order is never offered as newer.
     */
    [[nodiscard]] static std::optional<AppVersion> parse(const QString &text);

    /** @brief The components as read, trailing zeros included. */
    [[nodiscard]] const QList<quint32> &components() const { return m_components; }

    /** @brief The canonical dotted text ("1.2.0" for "v1.2.0"). */
    [[nodiscard]] QString toString() const;

    [[nodiscard]] std::strong_ordering operator<=>(const AppVersion &other) const;
    [[nodiscard]] bool operator==(const AppVersion &other) const;

private:
    explicit AppVersion(QList<quint32> components);

    QList<quint32> m_components;
};
