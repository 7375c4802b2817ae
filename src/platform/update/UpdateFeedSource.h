#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

/**
 * @brief Where the updater gets the version feed's bytes from: the network, or a test's double.
 *
 * Called on the GUI thread. `fetch` answers exactly once, on the GUI thread and never before it has
 * returned, unless the source is destroyed first, in which case it never answers.
 */
class UpdateFeedSource
{
public:
    /** @brief The body of the feed, or an English line saying why there is none. */
    struct Result {
        std::optional<QByteArray> body;
        QString error;
    };
    using Done = std::function<void(Result)>;

    virtual ~UpdateFeedSource() = default;

    /** @brief Fetches @p url and hands the outcome to @p done. */
    virtual void fetch(const QUrl &url, Done done) = 0;
};
