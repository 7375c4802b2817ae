#include "platform/update/NetworkUpdateFeedSource.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QString::fromLatin1(name) : QString::number(int(error));
}

} // namespace

NetworkUpdateFeedSource::NetworkUpdateFeedSource(QNetworkAccessManager *network, QObject *parent)
    : NetworkUpdateFeedSource(network, Limits(), parent)
{ }

NetworkUpdateFeedSource::NetworkUpdateFeedSource(QNetworkAccessManager *network, Limits limits, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_limits(limits)
{ }

NetworkUpdateFeedSource::~NetworkUpdateFeedSource()
{
    // A shared network manager outlives this source: its open replies are ended here, and their
    // connections to this object are gone with it, so no answer comes later.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_replies)) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

void NetworkUpdateFeedSource::fetch(const QUrl &url, Done done)
{
    if (!m_network || !url.isValid()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done({std::nullopt, QStringLiteral("the update feed address is not an http or https address")});
        });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_limits.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // Qt reads the body on a thread of its own; without a bound it would take in everything a fast
    // server sends before the size check below runs on this thread. It fills the buffer in whole
    // blocks, so the bound is well past the limit: at the limit itself a body could stall there.
    reply->setReadBufferSize(2 * m_limits.maxBytes);
    m_replies.removeAll(nullptr);
    m_replies.append(reply);

    // Whichever of the reply's end, the deadline and the size check comes first answers; the others
    // find the answer taken.
    auto pending = std::make_shared<Done>(std::move(done));
    auto finish = [this, reply, pending](Result result) {
        if (!*pending)
            return;
        const Done answer = std::exchange(*pending, nullptr);
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
        answer(std::move(result));
    };
    auto tooLarge = [this, finish] {
        finish({std::nullopt, QStringLiteral("the update feed is larger than %1 bytes").arg(m_limits.maxBytes)});
    };

    // The transfer time-out above only measures silence, so a server trickling a byte at a time
    // would hold the check open for ever; this bounds the whole answer.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, finish] {
        finish({std::nullopt,
            QStringLiteral("the update feed did not answer within %1 s")
                .arg(double(m_limits.timeout.count()) / 1000.0)});
    });
    deadline->start(m_limits.timeout);

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_limits.maxBytes)
            tooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, tooLarge] {
        if (reply->bytesAvailable() > m_limits.maxBytes)
            tooLarge();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, finish, tooLarge] {
        // Qt reports an HTTP error status as a network error too; the status says more.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            finish({std::nullopt, QStringLiteral("the update feed answered HTTP %1").arg(status.toInt())});
            return;
        }
        if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
            finish({std::nullopt,
                QStringLiteral("the update feed could not be fetched (%1)").arg(networkErrorName(reply->error()))});
            return;
        }
        if (reply->bytesAvailable() > m_limits.maxBytes) {
            tooLarge();
            return;
        }
        finish({reply->readAll(), QString()});
    });
}
