#pragma once

#include "engine/RealtimeConnection.h"
#include "engine/TranslatorClient.h"

#include <QByteArray>
#include <QString>

#include <memory>

class Clock;
class MainScheduler;
class SessionThread;
struct RealtimeDialect;

/**
 * @brief A `TranslatorClient` over one `RealtimeConnection`, speaking the realtime service in one
 * `RealtimeDialect`: what the sync-mode and the voice-mode client share.
 *
 * `connect()` opens the socket to the dialect's address with the secret as the bearer credential;
 * once the socket has opened, the session configuration goes out as the first frame. Each
 * `sendAudio()` becomes one append message at once (no buffering), and each received text frame is
 * acted on through the dialect's event table; its translated audio reaches `onAudio` in whole
 * samples (`PcmSampleJoiner`). `disconnect()` ends the connection as the dialect
 * says: with a close message and a delayed close, or at once without a message.
 *
 * Threads (see `TranslatorClient`): construct, `connect()`, `disconnect()` and destroy on the GUI
 * thread; `sendAudio()` on the engine's intake queue ("quenlith.realtime-input"). The callbacks run
 * on the connection's thread: the session's when `runOn` gave one, otherwise one of its own, named
 * by the dialect. The closed flag and the socket handle that
 * these threads share are guarded inside the connection.
 *
 * Ownership: the engine owns the client; the client owns its connection, whose socket and thread
 * outlive the client until the socket has closed (a pending delayed close still runs). The dialect
 * is a constant of the derived client and outlives every client.
 */
class RealtimeClientBase : public TranslatorClient
{
public:
    void connect() final;
    void disconnect() final;
    void sendAudio(const QByteArray &pcm16) final;

    /** @brief Runs the connection on the session's @p thread (GUI thread, before `connect()`). */
    void runOn(std::shared_ptr<SessionThread> thread);

    /** @brief The client secret of this connection, sent as the bearer credential. */
    [[nodiscard]] const QString &apiKey() const { return m_apiKey; }
    /** @brief The model named in the address. */
    [[nodiscard]] const QString &model() const { return m_model; }

protected:
    /**
     * @brief Stores the connection's data; opens nothing (GUI thread).
     * @param dialect the endpoint's dialect; must outlive the client.
     * @param configuration the session configuration, sent once the socket has opened.
     * @param serviceHost host and optional port of the service.
     * @param scheduler times the handshake limit, the pings and the delayed close.
     * @param clock tells how long the service has been silent.
     */
    RealtimeClientBase(const RealtimeDialect &dialect, QString apiKey, QString model, QString configuration,
        QString serviceHost, MainScheduler &scheduler, const Clock &clock);

private:
    const RealtimeDialect &m_dialect;
    QString m_apiKey;
    QString m_model;
    QString m_configuration;
    QString m_serviceHost;
    RealtimeConnection m_connection;
};
