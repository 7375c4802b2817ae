#pragma once

#include "platform/core/AppVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

/**
 * @brief The program's version feed: an RSS 2.0 document whose items name a release.
 *
 * Each item carries `<title>`, `<link>` (the release page) and the version in an element
 * `version` of the namespace "urn:quenlith:update". Items without a readable version or without an
 * https link are left out; a document that is not well-formed, is not RSS, declares a document
 * type or is larger than `maxBytes` is refused as a whole. A plain value type, usable from any
 * thread.
 */
class UpdateFeed
{
public:
    /** @brief One release offered by the feed. */
    struct Item {
        QString title;
        /** @brief The release page; always https. */
        QUrl link;
        AppVersion version;
        /** @brief The version as the feed wrote it, trimmed; what the program shows. */
        QString displayVersion;
    };

    /** @brief The namespace of the version element. */
    static constexpr const char *versionNamespace = "urn:quenlith:update";
    /** @brief The largest document read. */
    static constexpr qsizetype maxBytes = 1024 * 1024;

    /**
     * @brief Reads @p document.
     * @return none with @p error set to one English line (no document content beyond the
     * parser's position and message) when the document is refused.
     */
    [[nodiscard]] static std::optional<UpdateFeed> parse(const QByteArray &document, QString *error);

    /** @brief The usable items in document order. */
    [[nodiscard]] const QList<Item> &items() const { return m_items; }

    /** @brief The item with the highest version above @p running (the first of equals); none. */
    [[nodiscard]] std::optional<Item> newestAbove(const AppVersion &running) const;

private:
    QList<Item> m_items;
};
