#include "account/SupabaseHttpExchange.h"

#include "account/StrictJson.h"
#include "account/SupabaseAuthRecords.h"
#include "platform/core/Config.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <utility>

namespace {

const QByteArray apiVersion = QByteArrayLiteral("2024-01-01");

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

SupabaseHttpExchange::Settings SupabaseHttpExchange::Settings::fromConfig(const Config &config)
{
    Settings settings;
    settings.backendBaseURL = config.backendBaseURL;
    settings.publishableAPIKey = config.publishableAPIKey;
    return settings;
}

SupabaseHttpExchange::SupabaseHttpExchange(QNetworkAccessManager *network, Settings settings)
    : m_network(network)
    , m_settings(std::move(settings))
{ }

QCoro::Task<SupabaseHttpExchange::Answer> SupabaseHttpExchange::send(const Call &call)
{
    const QUrl url(m_settings.backendBaseURL + call.path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw SupabaseAuthError::invalidResponse();
    if (!m_network)
        throw SupabaseAuthError::network(QString::fromUtf8("Network access is not available"));

    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_settings.requestTimeout.count()));
    request.setRawHeader("apikey", m_settings.publishableAPIKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + call.bearer.value_or(m_settings.publishableAPIKey).toUtf8());
    if (call.errors == ErrorBody::auth)
        request.setRawHeader("X-Supabase-Api-Version", apiVersion);
    if (call.body)
        request.setRawHeader("Content-Type", "application/json");
    if (!call.prefer.isEmpty())
        request.setRawHeader("Prefer", call.prefer);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(call.body
            ? m_network->sendCustomRequest(request, call.method, call.body->toJson(QJsonDocument::Compact))
            : m_network->sendCustomRequest(request, call.method));
    // The backend's answers are a few kilobytes; a larger body is cut off as soon as it is
    // announced or has arrived, so that a broken or hostile server cannot make us hold it.
    bool tooLarge = false;
    const qint64 maxBytes = m_settings.maxAnswerBytes;
    // Qt reads the body on a thread of its own, unbounded unless told. It fills the buffer in whole
    // blocks, so the bound is well past the limit: at the limit itself a body could stall there.
    reply->setReadBufferSize(2 * maxBytes);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [raw = reply.get(), maxBytes, &tooLarge](qint64 received, qint64 total) {
            if (tooLarge || (received <= maxBytes && total <= maxBytes))
                return;
            tooLarge = true;
            raw->abort();
        });
    co_await reply.get();
    if (tooLarge)
        throw SupabaseAuthError::network(QStringLiteral("The server's answer is larger than %1 bytes").arg(maxBytes));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Below 200 are connection, time-out, TLS and proxy failures; above, Qt only mirrors the
    // HTTP status, which the caller reads itself.
    // The transfer limit ends a request by cancelling it, which Qt words "Operation canceled".
    if (error == QNetworkReply::OperationCanceledError)
        throw SupabaseAuthError::network(QStringLiteral("The request timed out."));
    if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || !status.isValid()))
        throw SupabaseAuthError::network(reply->errorString());
    if (!status.isValid())
        throw SupabaseAuthError::invalidResponse();
    co_return Answer {status.toInt(), reply->readAll()};
}

QCoro::Task<QByteArray> SupabaseHttpExchange::call(Call call)
{
    const Answer answer = co_await send(call);
    if (answer.status < 200 || answer.status > 299)
        throw serverError(answer, call.errors);
    co_return answer.body;
}

QCoro::Task<QByteArray> SupabaseHttpExchange::auth(
    QString path, QByteArray method, std::optional<QJsonDocument> body, std::optional<QString> bearer)
{
    Call request;
    request.path = QString::fromUtf8("/auth/v1/") + path;
    request.method = std::move(method);
    request.body = std::move(body);
    request.bearer = std::move(bearer);
    return call(std::move(request));
}

SupabaseAuthError SupabaseHttpExchange::serverError(const Answer &answer, ErrorBody form)
{
    std::optional<QString> message;
    std::optional<QString> code;
    if (form == ErrorBody::function) {
        if (const auto object = strictjson::object(answer.body)) {
            const QJsonValue error = object->value(QLatin1String("error"));
            const QJsonValue text = object->value(QLatin1String("message"));
            const QJsonValue codeValue = object->value(QLatin1String("code"));
            if (error.isString())
                message = error.toString();
            else if (text.isString())
                message = text.toString();
            if (codeValue.isString())
                code = codeValue.toString();
        }
    } else if (const auto payload = SupabaseErrorPayload::decode(answer.body)) {
        message = payload->message ? payload->message : payload->msg;
        if (!message && form == ErrorBody::auth)
            message = payload->errorDescription;
        code = payload->errorCode ? payload->errorCode : payload->code;
    }
    return SupabaseAuthError::server(
        message.value_or(SupabaseAuthError::statusText(answer.status)), std::move(code), answer.status);
}
