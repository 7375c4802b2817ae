#pragma once

#include "engine/RealtimeConnection.h"
#include "engine/TranslatorClient.h"
#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

/**
 * @brief The voice-mode client: the realtime service's conversational endpoint, instructed to act
 * as a simultaneous interpreter that speaks in a chosen voice.
 *
 * The service detects the ends of phrases itself and answers each one as a new response, reported
 * through `onSegmentStart`. Thread rules as in `TranslatorClient`. `disconnect()` sends nothing and
 * closes the socket with code 1000 at once.
 */
class VoiceRealtimeClient final : public TranslatorClient
{
public:
    /**
     * @brief Stores the connection's data; opens nothing (GUI thread).
     * @param apiKey the client secret of this connection.
     * @param model the model in the address (the engine passes "gpt-realtime-2.1-mini").
     * @param voice the voice name ("marin" by default in the engine).
     * @param targetLanguage the output language's English name ("German"), written into the instructions.
     * @param serviceHost host and optional port of the service.
     * @param scheduler times the handshake limit.
     */
    VoiceRealtimeClient(QString apiKey, QString model, QString voice, QString targetLanguage,
        QString serviceHost = Config::shared().realtimeServiceHost,
        MainScheduler &scheduler = QtMainScheduler::shared());

    void connect() override;
    void disconnect() override;
    void sendAudio(const QByteArray &pcm16) override;

    [[nodiscard]] const QString &apiKey() const { return m_apiKey; }
    [[nodiscard]] const QString &model() const { return m_model; }
    [[nodiscard]] const QString &voice() const { return m_voice; }
    [[nodiscard]] const QString &targetLanguage() const { return m_targetLanguage; }

    /** @brief "wss://" + host + "/v1/realtime?model=" + model. */
    [[nodiscard]] static QUrl address(const QString &serviceHost, const QString &model);
    /** @brief The interpreter's instructions for @p targetLanguage. */
    [[nodiscard]] static QString instructions(const QString &targetLanguage);
    /** @brief The session configuration sent once the socket has opened. */
    [[nodiscard]] static QString configurationMessage(const QString &voice, const QString &targetLanguage);
    /** @brief One append message carrying @p pcm16. */
    [[nodiscard]] static QString audioMessage(const QByteArray &pcm16);
    /** @brief Acts on one received text frame (UTF-8); anything unreadable is ignored. */
    static void handle(const QByteArray &utf8, const Callbacks &callbacks);

private:
    QString m_apiKey;
    QString m_model;
    QString m_voice;
    QString m_targetLanguage;
    QString m_serviceHost;
    RealtimeConnection m_connection;
};
