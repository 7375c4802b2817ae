#pragma once

#include "BackendDouble.h"
#include "RealtimeServiceDouble.h"

#include "platform/records/TranslationSessionRecord.h"

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

/**
 * @brief The whole program (or a tool built on its libraries) on the test desktop, against the
 * local backend and realtime doubles, with a user's sign-in already stored in the Secret Service
 * as the program stores it: what the program's own end-to-end tests and the session measurements
 * set up alike.
 *
 * The doubles echo the session's audio back as translated speech. They answer on the calling
 * thread's event loop, so every wait here keeps that loop running.
 *
 * Needs the test services (scripts/with-test-services.sh). Ownership: owns the doubles and each
 * launch's folders and process. Thread affinity: the thread that made it (the doubles live there).
 */
class ProgramHarness
{
public:
    /** @brief A user's own runtime and settings folders, and one process pointed at the doubles. */
    struct Launch {
        QTemporaryDir runtime;
        QTemporaryDir config;
        /** @brief Variables set over the harness's own, e.g. a backend address that answers nothing. */
        QProcessEnvironment overrides;
        QProcessEnvironment env;
        QProcess program;
    };

    ProgramHarness() = default;
    ProgramHarness(const ProgramHarness &) = delete;
    ProgramHarness &operator=(const ProgramHarness &) = delete;

    /** @brief Whether the test services this needs are there (a session bus and a display). */
    [[nodiscard]] static bool servicesAvailable();

    /**
     * @brief The program under test: QUENLITH_TEST_PROGRAM when set (an installed one, e.g.
     * /usr/bin/quenlith), else the build's.
     */
    [[nodiscard]] static QString program();
    /**
     * @brief Where the program under test should take its helper @p name from:
     * QUENLITH_TEST_HELPERS when set (e.g. /usr/libexec/quenlith), else beside the program, as a
     * build has them.
     */
    [[nodiscard]] static QString helper(const QString &name);

    /**
     * @brief Starts both doubles and signs @p email in with @p password, storing the session in
     * the keychain item the program restores at start. False with @p error set when it fails.
     */
    bool start(const QString &email, const QString &password, QString *error);

    /**
     * @brief Starts @p executable with @p arguments as a user whose folders are @p launch's,
     * pointed at the doubles, and waits @p settleMs, until the restored sign-in can have been
     * answered. The program's output goes to this process's own unless @p channels says otherwise.
     */
    bool launch(Launch &launch, const QString &executable, const QStringList &arguments = {},
        QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels, int settleMs = 1500);

    /** @brief Presses the control through the accessibility tree, serving the doubles meanwhile. */
    [[nodiscard]] bool press(const QString &role, const QString &name);

    /** @brief The session records in @p launch's settings file. */
    [[nodiscard]] static QList<TranslationSessionRecord> historyOnDisk(const Launch &launch);

    /** @brief The visible X windows of @p process (xdotool), each as its id and its place on the
     * screen, read while the doubles answer. */
    [[nodiscard]] static QList<std::pair<QByteArray, QRect>> visibleWindows(const QProcess &process);

    /** @brief Waits for @p process to end while the doubles answer. */
    static bool waitForEnd(QProcess &process, int milliseconds);
    /** @brief Keeps the doubles answering for @p milliseconds. */
    static void serve(int milliseconds);

    [[nodiscard]] BackendDouble &backend() { return m_backend; }
    [[nodiscard]] RealtimeServiceDouble &service() { return m_service; }

private:
    BackendDouble m_backend;
    RealtimeServiceDouble m_service;
};
