#pragma once

#include "engine/ClientSecretProvider.h"

#include <QString>

#include <vector>

class ConnectionLockWatch;

/**
 * @brief Keeps every client-secret request open until the test answers it by its index.
 *
 * GUI thread only, as the model calls it; the test answers on the same thread, so a completion
 * runs after the request has returned, as the real provider's does. Borrows the watch, which
 * outlives it.
 */
class FakeClientSecretProvider final : public ClientSecretProvider
{
public:
    struct Request {
        TranslationMode mode;
        QString code;
        QString voice;
        Completion completion;
        bool answered = false;
    };

    explicit FakeClientSecretProvider(ConnectionLockWatch &watch);

    void requestClientSecret(
        TranslationMode mode, const QString &code, const QString &voice, Completion completion) override;

    /** @brief Answers request @p index with @p secret. */
    void succeed(std::size_t index, const QString &secret);
    /** @brief Answers request @p index with the failure @p text. */
    void failWith(std::size_t index, const QString &text);

    /** @brief Every request in arrival order, answered ones included. */
    std::vector<Request> requests;

private:
    ConnectionLockWatch &m_watch;
};
