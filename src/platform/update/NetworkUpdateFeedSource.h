#pragma once

#include "platform/update/UpdateFeedSource.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

/**
 * @brief Fetches the version feed over HTTP(S) with a size cap and a deadline for the whole answer.
 *
 * Lives on the GUI thread. A body that grows beyond `maxBytes` (announced or received) and an
 * answer that has not completed within `timeout` are aborted; only a 2xx answer gives a body.
 * The failure lines name the kind of failure, never the address, so nothing of a configured
 * address's query reaches a log.
 */
class NetworkUpdateFeedSource final : public QObject, public UpdateFeedSource
{
    Q_OBJECT

public:
    struct Limits {
        qsizetype maxBytes = 1024 * 1024;
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
    };

    /** @brief Uses @p network (not owned; a private one when null) within the default limits. */
    explicit NetworkUpdateFeedSource(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    /** @brief Uses @p network (not owned; a private one when null) within @p limits. */
    NetworkUpdateFeedSource(QNetworkAccessManager *network, Limits limits, QObject *parent = nullptr);
    ~NetworkUpdateFeedSource() override;

    void fetch(const QUrl &url, Done done) override;

private:
    QPointer<QNetworkAccessManager> m_network;
    Limits m_limits;
    QList<QPointer<QNetworkReply>> m_replies;
};
