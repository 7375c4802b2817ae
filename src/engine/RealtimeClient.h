#pragma once

#include "engine/RealtimeConnection.h"
#include "engine/TranslatorClient.h"
#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

/**
 * @brief The sync-mode client: the realtime service's translations endpoint.
 *
 * Configures the output language once the socket has opened, sends audio as append messages and
 * turns the service's events into callbacks (see `TranslatorClient` for the thread rules). Knows
 * nothing of the engine's state. `disconnect()` sends {"type":"session.close"} and closes the socket
 * with code 1000 0.7 s later, off the GUI thread; the client may be destroyed before that.
 */
class RealtimeClient final : public TranslatorClient
{
public:
    /**
     * @brief Stores the connection's data; opens nothing (GUI thread).
     * @param apiKey the client secret of this connection, sent as the bearer credential.
     * @param model the model in the address (the engine passes "gpt-realtime-translate").
     * @param targetLanguage the output language's code ("ru", "en", "de", ...).
     * @param serviceHost host and optional port of the service.
     * @param scheduler times the handshake limit and the delayed close.
     */
    RealtimeClient(QString apiKey, QString model, QString targetLanguage,
        QString serviceHost = Config::shared().realtimeServiceHost,
        MainScheduler &scheduler = QtMainScheduler::shared());

    void connect() override;
    void disconnect() override;
    void sendAudio(const QByteArray &pcm16) override;

    [[nodiscard]] const QString &apiKey() const { return m_apiKey; }
    [[nodiscard]] const QString &model() const { return m_model; }
    [[nodiscard]] const QString &targetLanguage() const { return m_targetLanguage; }

    /** @brief "wss://" + host + "/v1/realtime/translations?model=" + model. */
    [[nodiscard]] static QUrl address(const QString &serviceHost, const QString &model);
    /** @brief The session configuration sent once the socket has opened. */
    [[nodiscard]] static QString configurationMessage(const QString &targetLanguage);
    /** @brief One append message carrying @p pcm16. */
    [[nodiscard]] static QString audioMessage(const QByteArray &pcm16);
    /** @brief Acts on one received text frame (UTF-8); anything unreadable is ignored. */
    static void handle(const QByteArray &utf8, const Callbacks &callbacks);

    /** @brief Time from `disconnect()` to the closing of the socket. */
    static constexpr std::chrono::milliseconds closeDelay {700};

private:
    QString m_apiKey;
    QString m_model;
    QString m_targetLanguage;
    QString m_serviceHost;
    RealtimeConnection m_connection;
};
