#include "platform/update/UpdateFeed.h"

#include <QXmlStreamReader>

namespace {

// Nesting deeper than this is no RSS feed; refusing it bounds the work a hostile document causes.
constexpr int maxFeedDepth = 32;
// Longer texts would only be shown truncated; they are refused so a huge title cannot grow memory.
constexpr qsizetype maxTextLength = 4096;

struct RawItem {
    QString title;
    QString link;
    QString version;
    bool hasVersion = false;
};

std::optional<UpdateFeed::Item> usable(const RawItem &raw)
{
    if (!raw.hasVersion)
        return std::nullopt;
    const std::optional<AppVersion> version = AppVersion::parse(raw.version);
    if (!version)
        return std::nullopt;
    const QUrl link(raw.link.trimmed(), QUrl::StrictMode);
    // Only an https page is ever handed to the browser: a feed served over a network the user does
    // not control must not be able to send them to a plain-text or local address.
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty())
        return std::nullopt;
    return UpdateFeed::Item {raw.title.trimmed(), link, *version, raw.version.trimmed()};
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray &document, QString *error)
{
    auto refuse = [error](const QString &why) -> std::optional<UpdateFeed> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (document.size() > maxBytes)
        return refuse(QStringLiteral("the feed is larger than %1 bytes").arg(maxBytes));

    QXmlStreamReader reader(document);
    // Entity declarations are refused outright below; this only bounds what the parser expands
    // before it reports the declaration.
    reader.setEntityExpansionLimit(0);
    UpdateFeed feed;
    QStringList path; // names of the open elements, outermost first
    std::optional<RawItem> item;
    QString *text = nullptr; // the item field whose text is being read

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            return refuse(QStringLiteral("the feed declares a document type, which a version feed never needs"));
        case QXmlStreamReader::EntityReference:
            return refuse(QStringLiteral("the feed uses an undeclared entity"));
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            const bool plain = reader.namespaceUri().isEmpty();
            if (path.isEmpty() && !(plain && name == QLatin1String("rss")))
                return refuse(QStringLiteral("the feed is not an RSS document"));
            path.append(name);
            if (path.size() > maxFeedDepth)
                return refuse(QStringLiteral("the feed nests elements too deeply"));
            text = nullptr;
            if (path.size() == 3 && plain && name == QLatin1String("item") && path[1] == QLatin1String("channel"))
                item = RawItem {};
            else if (item && path.size() == 4 && plain && name == QLatin1String("title"))
                text = &item->title;
            else if (item && path.size() == 4 && plain && name == QLatin1String("link"))
                text = &item->link;
            else if (item && path.size() == 4 && name == QLatin1String("version")
                && reader.namespaceUri() == QLatin1String(versionNamespace)) {
                item->hasVersion = true;
                text = &item->version;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (text) {
                text->append(reader.text());
                if (text->size() > maxTextLength)
                    return refuse(
                        QStringLiteral("the feed has an item text longer than %1 characters").arg(maxTextLength));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (path.size() == 3 && item) {
                if (const std::optional<Item> found = usable(*item))
                    feed.m_items.append(*found);
                item.reset();
            }
            path.removeLast();
            text = nullptr;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return refuse(QStringLiteral("the feed is not well-formed XML (line %1, column %2: %3)")
                          .arg(reader.lineNumber())
                          .arg(reader.columnNumber())
                          .arg(reader.errorString()));
    return feed;
}

std::optional<UpdateFeed::Item> UpdateFeed::newestAbove(const AppVersion &running) const
{
    std::optional<Item> newest;
    for (const Item &candidate : m_items) {
        if (candidate.version > running && (!newest || candidate.version > newest->version))
            newest = candidate;
    }
    return newest;
}
