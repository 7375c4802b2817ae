#pragma once

#include "account/SupabaseAuthError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class Config;
class QNetworkAccessManager;

/**
 * @brief One request to the backend and its answer: the address, the headers every call carries,
 * the time-out, the cap on the answer's size, and the decoding of transport failures and error
 * answers into `SupabaseAuthError`.
 *
 * It knows nothing of sessions or tokens beyond the bearer it is handed for one request, and keeps
 * no state between requests. Bearers and the key go into request headers only, never into an error
 * text or a log line (it writes none).
 *
 * Ownership: the network manager is not owned (held weakly: once it is gone every request fails as
 * a network failure). The account manager owns its exchange.
 *
 * Thread affinity: the network manager's thread (the GUI thread). A request starts on the calling
 * thread at once and its task suspends only while the reply is in flight.
 */
class SupabaseHttpExchange
{
public:
    /** @brief Where the backend is and how it is opened. */
    struct Settings {
        /** @brief Scheme and host, without a trailing slash. */
        QString backendBaseURL;
        QString publishableAPIKey;
        /** @brief Time-out of every backend request (without data moving). */
        std::chrono::milliseconds requestTimeout {20000};
        /** @brief The largest answer body read (announced or received); a larger one fails the
         * request as a network failure, and nothing of it is decoded. */
        qint64 maxAnswerBytes = 1024 * 1024;

        [[nodiscard]] static Settings fromConfig(const Config &config);
    };

    /** @brief How a service words its error answers. */
    enum class ErrorBody {
        /** @brief The auth server: "message" or "msg" (else "error_description"), "error_code" or "code". */
        auth,
        /** @brief The table server: "message" or "msg", "error_code" or "code". */
        table,
        /** @brief An edge function: "error" or "message", "code". */
        function,
    };

    struct Answer {
        int status = 0;
        QByteArray body;
    };

    /** @brief One call: a path below the base address and what goes with it. */
    struct Call {
        /** @brief From the root, with its query ("/auth/v1/token?grant_type=password"). */
        QString path;
        QByteArray method = QByteArrayLiteral("POST");
        std::optional<QJsonDocument> body;
        /** @brief The user's access token; the publishable key when none. */
        std::optional<QString> bearer;
        /** @brief The error form; the auth server's calls also carry its API version header. */
        ErrorBody errors = ErrorBody::auth;
        /** @brief The table server's "Prefer" header, when set. */
        QByteArray prefer;
    };

    SupabaseHttpExchange(QNetworkAccessManager *network, Settings settings);

    [[nodiscard]] const Settings &settings() const { return m_settings; }

    /**
     * @brief Sends @p call and returns the body of a 2xx answer.
     *
     * Throws `invalidResponse` for an address that does not parse (nothing is sent) or an answer
     * that is not HTTP; `network` for a transport failure, a time-out ("The request timed out.")
     * or an answer over the cap; `server` with the decoded message, code and status for any other
     * status (the status's own text where the body gives no message).
     */
    QCoro::Task<QByteArray> call(Call call);
    /** @brief `call()` to the auth server's @p path (below "/auth/v1/"). */
    QCoro::Task<QByteArray> auth(
        QString path, QByteArray method, std::optional<QJsonDocument> body, std::optional<QString> bearer);

    /** @brief The failure an error answer stands for, decoded as @p form words it. */
    [[nodiscard]] static SupabaseAuthError serverError(const Answer &answer, ErrorBody form);

private:
    // Transport failure -> network, non-HTTP -> invalidResponse, else the answer whatever its status.
    QCoro::Task<Answer> send(const Call &call);

    QPointer<QNetworkAccessManager> m_network;
    Settings m_settings;
};
