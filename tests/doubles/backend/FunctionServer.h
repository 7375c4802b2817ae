#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

/**
 * @brief One of the backend's edge functions served by Deno (`deno serve`) on 127.0.0.1 on a free
 * port, for tests that run the real function.
 *
 * The function reads its configuration from the environment given to `start()`. Deno and its
 * cache are the ones the project's set-up installed (QUENLITH_DENO, QUENLITH_DENO_DIR at build
 * time); nothing is downloaded. The process ends with the object. Lives on the thread that makes
 * it; `start()` blocks that thread until Deno listens.
 */
class FunctionServer
{
public:
    /** @brief @p name is the function's folder under supabase/functions. */
    explicit FunctionServer(QString name);
    ~FunctionServer();
    FunctionServer(const FunctionServer &) = delete;
    FunctionServer &operator=(const FunctionServer &) = delete;

    /** @brief True once Deno listens (at most 60 s); else false with `errorString()` set. */
    bool start(const QProcessEnvironment &environment);
    /** @brief "http://127.0.0.1:PORT" once started. */
    [[nodiscard]] QUrl url() const { return m_url; }
    /** @brief Why it did not start, with what Deno printed. */
    [[nodiscard]] const QString &errorString() const { return m_error; }
    /** @brief Everything the function printed so far (its log lines). */
    [[nodiscard]] QString output();

private:
    QString m_name;
    QProcess m_process;
    QUrl m_url;
    QString m_error;
    QString m_output;
};
