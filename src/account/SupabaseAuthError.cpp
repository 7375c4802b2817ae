/*
 * Builds the error values that backend calls throw and turns failures into text. The three
 * factories lead to the private constructor, which fixes the kind and prepares the bytes that
 * what() returns. Both describe() overloads use description() for this class and what() for other
 * exceptions. statusText() stands apart and needs no error object.
 */
#include "account/SupabaseAuthError.h"

#include <QHash>

SupabaseAuthError::SupabaseAuthError(Kind kind, QString message, std::optional<QString> code, int status)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_code(std::move(code))
    , m_status(status)
{
    // Runs after the members are set, as description() reads them. what() is noexcept and returns
    // a bare pointer, so the bytes have to live in the object.
    m_what = description().toUtf8();
}

SupabaseAuthError SupabaseAuthError::server(QString message, std::optional<QString> code, int status)
{
    return SupabaseAuthError(Kind::server, std::move(message), std::move(code), status);
}

SupabaseAuthError SupabaseAuthError::network(QString message)
{
    return SupabaseAuthError(Kind::network, std::move(message), std::nullopt, 0);
}

SupabaseAuthError SupabaseAuthError::invalidResponse()
{
    return SupabaseAuthError(Kind::invalidResponse, QString(), std::nullopt, 0);
}

QString SupabaseAuthError::description() const
{
    if (m_kind == Kind::invalidResponse)
        return QStringLiteral("Invalid server response");
    return m_message;
}

QString SupabaseAuthError::statusText(int status)
{
    // Built on the first call and kept for later ones.
    static const QHash<int, const char *> phrases {
        {100, "continue"},
        {101, "switching protocols"},
        {102, "processing"},
        {103, "early hints"},
        {200, "ok"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {207, "multi-status"},
        {208, "already reported"},
        {226, "im used"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "use proxy"},
        {307, "temporary redirect"},
        {308, "permanent redirect"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "not acceptable"},
        {407, "proxy authentication required"},
        {408, "request timeout"},
        {409, "conflict"},
        {410, "gone"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "payload too large"},
        {414, "uri too long"},
        {415, "unsupported media type"},
        {416, "range not satisfiable"},
        {417, "expectation failed"},
        {418, "i'm a teapot"},
        {421, "misdirected request"},
        {422, "unprocessable content"},
        {423, "locked"},
        {424, "failed dependency"},
        {425, "too early"},
        {426, "upgrade required"},
        {428, "precondition required"},
        {429, "too many requests"},
        {431, "request header fields too large"},
        {451, "unavailable for legal reasons"},
        {500, "internal server error"},
        {501, "not implemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timeout"},
        {505, "http version not supported"},
        {506, "variant also negotiates"},
        {507, "insufficient storage"},
        {508, "loop detected"},
        {510, "not extended"},
        {511, "network authentication required"},
    };
    if (const auto it = phrases.constFind(status); it != phrases.constEnd())
        return QString::fromLatin1(it.value());
    // Integer division gives the class: 499 / 100 is 4, so "client error"; 306 gives
    // "redirection".
    switch (status / 100) {
    case 1:
        return QStringLiteral("informational");
    case 2:
        return QStringLiteral("success");
    case 3:
        return QStringLiteral("redirection");
    case 4:
        return QStringLiteral("client error");
    case 5:
        return QStringLiteral("server error");
    // Anything outside 100-599 lands here, such as 0 or 600.
    default:
        return QStringLiteral("server error");
    }
}

QString SupabaseAuthError::describe(const std::exception &failure)
{
    // The cast looks at the object's dynamic type, so a backend error passed as a plain
    // std::exception still gives its own description.
    if (const auto *backend = dynamic_cast<const SupabaseAuthError *>(&failure))
        return backend->description();
    return QString::fromUtf8(failure.what());
}

QString SupabaseAuthError::describe(const std::exception_ptr &failure, const QString &otherwise)
{
    try {
        // failure must hold an exception, as rethrowing a null pointer is undefined. Rethrowing
        // reveals the type, and the text is copied into a QString before the exception is let go.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return describe(error);
    } catch (...) {
        // Reached when something not derived from std::exception was thrown, such as an int.
        return otherwise;
    }
}
