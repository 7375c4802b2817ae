#pragma once

#include "engine/TranslatorClient.h"

#include "platform/records/TranslationMode.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <vector>

class ConnectionLockWatch;

/**
 * @brief A realtime client that opens nothing: it keeps what it was made with, counts its
 * connects and disconnects and records the audio it is handed. The test plays the service by
 * calling the installed callbacks itself, on its own thread.
 *
 * `connect` and `disconnect` on the GUI thread, `sendAudio` on the engine's intake queue, `sent`
 * on any thread. Made by `FakeComponentFactory`, shared by the model and the factory; borrows the
 * watch, which outlives it.
 */
class FakeTranslatorClient final : public TranslatorClient
{
public:
    FakeTranslatorClient(
        ConnectionLockWatch &watch, TranslationMode mode, QString apiKey, QString model, QString voice, QString target);

    void connect() override;
    void disconnect() override;
    void sendAudio(const QByteArray &pcm16) override;

    /** @brief Every chunk handed to `sendAudio` so far, in order. */
    [[nodiscard]] std::vector<QByteArray> sent() const;

    const TranslationMode mode;
    const QString apiKey;
    const QString model;
    /** @brief Empty for a sync-mode client. */
    const QString voice;
    const QString targetLanguage;
    int connectCount = 0;
    int disconnectCount = 0;

private:
    ConnectionLockWatch &m_watch;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_sent;
};
