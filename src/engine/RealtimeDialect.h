#pragma once

#include "engine/TranslatorClient.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QUrl>

#include <chrono>
#include <span>

/**
 * @brief What tells one endpoint of the realtime service from the other: its address, the names
 * of the messages a client sends there, how the client ends the connection, and which received
 * events mean which callback.
 *
 * Everything else (the handshake, the socket's thread, the framing, the failure texts) is the same
 * for every endpoint and lives in `RealtimeClientBase` and `RealtimeConnection`. Each client defines
 * its dialect once, as a constant that lives for the whole process. Pure; safe on any thread.
 */
struct RealtimeDialect {
    /** @brief The callback a received event leads to. */
    enum class Event {
        /** @brief `onConnected()`. */
        connected,
        /** @brief `onAudio` with the text field "delta" decoded from base64, when present and valid. */
        audio,
        /** @brief `onTranscriptDelta` with the text field "delta", when present. */
        transcript,
        /** @brief `onInputActivity()`. */
        inputActivity,
        /** @brief `onSegmentStart()`. */
        segmentStart,
        /**
         * @brief `onError` with the text field "message" of the object field "error", or
         * "unknown API error" when there is no such object or no such text.
         */
        error,
    };

    /** @brief One received "type" and what it means; a type found in no entry means nothing. */
    struct EventName {
        QLatin1StringView type;
        Event event;
    };

    /** @brief The name of the connection's thread. */
    QLatin1StringView threadName;
    /** @brief The address's path; the query is "model=" and the model name, unescaped. */
    QLatin1StringView path;
    /** @brief The "type" of each message that carries a captured chunk; written unescaped. */
    QLatin1StringView appendType;
    /**
     * @brief The "type" of the message sent on `disconnect()`, after which the socket closes
     * `closeDelay` later; empty: nothing is sent and the socket closes at once.
     */
    QLatin1StringView closeType;
    /** @brief Time from `disconnect()` to the closing of the socket, when a close message goes first. */
    std::chrono::milliseconds closeDelay {0};
    /** @brief The received types that mean something, each with its callback. */
    std::span<const EventName> events;
    /** @brief An error "code" that reports nothing, as the service uses it for a harmless case; empty: none. */
    QLatin1StringView ignoredErrorCode;

    /** @brief "wss://" + @p serviceHost + `path` + "?model=" + @p model. */
    [[nodiscard]] QUrl address(const QString &serviceHost, const QString &model) const;
    /** @brief One append message carrying @p pcm16. */
    [[nodiscard]] QString audioMessage(const QByteArray &pcm16) const;
    /** @brief The message sent on `disconnect()`; empty when `closeType` is. */
    [[nodiscard]] QString closeMessage() const;
    /**
     * @brief Acts on one received text frame (UTF-8) through @p callbacks; anything unreadable is
     * ignored, and so is an event whose callback is not installed.
     */
    void handle(const QByteArray &utf8, const TranslatorClient::Callbacks &callbacks) const;
};
