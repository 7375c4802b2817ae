#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

/**
 * @brief Every failure of a backend exchange, thrown by the account manager's operations.
 *
 * Three cases: `server` (the backend answered outside 200-299, or the client refused a call for
 * lack of a sign-in), `network` (the request failed in transport) and `invalidResponse`.
 * `description()` is the one text callers show or match; it never holds a token or a secret.
 * A plain value, usable on any thread.
 */
class SupabaseAuthError : public std::exception
{
public:
    enum class Kind {
        server,
        network,
        invalidResponse,
    };

    [[nodiscard]] static SupabaseAuthError server(QString message, std::optional<QString> code, int status);
    [[nodiscard]] static SupabaseAuthError network(QString message);
    [[nodiscard]] static SupabaseAuthError invalidResponse();

    [[nodiscard]] Kind kind() const { return m_kind; }
    /** @brief The message of a server or network failure; empty for an invalid response. */
    [[nodiscard]] const QString &message() const { return m_message; }
    /** @brief The backend's error code of a server failure, when it sent one. */
    [[nodiscard]] const std::optional<QString> &code() const { return m_code; }
    /** @brief The HTTP status of a server failure; 0 for the other cases. */
    [[nodiscard]] int status() const { return m_status; }

    /** @brief The message, or "Invalid server response". */
    [[nodiscard]] QString description() const;
    /**
     * @brief The text of an exception an account operation threw: a `SupabaseAuthError`'s
     * description, another exception's own words. Never a token or a secret.
     */
    [[nodiscard]] static QString describe(const std::exception &failure);
    /** @brief The same for whatever was thrown; @p otherwise when it was no exception. */
    [[nodiscard]] static QString describe(const std::exception_ptr &failure, const QString &otherwise);
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const SupabaseAuthError &a, const SupabaseAuthError &b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message && a.m_code == b.m_code && a.m_status == b.m_status;
    }

    /**
     * @brief The standard text of an HTTP status in lower case ("unauthorized", "not found"), or
     * the text of its class ("client error", "server error") for a status outside the table.
     */
    [[nodiscard]] static QString statusText(int status);

private:
    SupabaseAuthError(Kind kind, QString message, std::optional<QString> code, int status);

    Kind m_kind;
    QString m_message;
    std::optional<QString> m_code;
    int m_status = 0;
    QByteArray m_what;
};
