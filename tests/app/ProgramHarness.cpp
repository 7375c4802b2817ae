/*
 * Sets up what a test of the whole program needs and runs the program in it. `start` must succeed
 * before `launch`, because `launch` copies the doubles' addresses and key into the child's
 * environment and relies on the sign-in that `start` left in the keychain. The later calls read
 * the child from outside: through its accessibility tree, its settings file and its X windows.
 * They wait in short event loop turns and not with the blocking QProcess waits, which would leave
 * a child waiting for a double that cannot answer.
 */
#include "ProgramHarness.h"

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "platform/core/SystemClock.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTest>

bool ProgramHarness::servicesAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QString ProgramHarness::program()
{
    // The build's path is used only when the variable is absent; one set to an empty string is
    // taken as it is.
    return qEnvironmentVariable("QUENLITH_TEST_PROGRAM", QStringLiteral(QUENLITH_PROGRAM));
}

QString ProgramHarness::helper(const QString &name)
{
    // With no variable set and the program at /usr/bin/quenlith, a helper `x` resolves to
    // /usr/bin/x.
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_HELPERS", QFileInfo(program()).absolutePath());
    return QDir(folder).filePath(name);
}

bool ProgramHarness::start(const QString &email, const QString &password, QString *error)
{
    if (!m_backend.start()) {
        *error = QStringLiteral("the backend double did not start");
        return false;
    }
    if (!m_service.start()) {
        *error = QStringLiteral("the realtime double did not start: ") + m_service.errorString();
        return false;
    }
    m_service.setEchoAudio(
        QStringLiteral("session.input_audio_buffer.append"), QStringLiteral("session.output_audio.delta"));
    // The user has to exist at the backend before the sign-in below asks for it.
    m_backend.addUser(email, password);

    // Signed in earlier, as the program stores it.
    QNetworkAccessManager network;
    AuthKeychain keychain;
    // This manager lives only until `start` returns. What the launched program finds later is the
    // keychain item, not this object.
    SupabaseAuthManager account(&network, &keychain, &SystemClock::shared(),
        SupabaseAuthManager::Settings {m_backend.baseURL(), m_backend.publishableKey()});
    QDeadlineTimer restored(10000);
    // The manager first looks for an earlier session; signing in waits for that, so the two do not
    // overlap.
    while (account.isCheckingSession() && !restored.hasExpired())
        QTest::qWait(20);
    if (account.isCheckingSession()) {
        *error = QStringLiteral("the stored sign-in was not checked in time");
        return false;
    }
    // Runs an event loop until the coroutine ends, which lets the backend double answer the
    // request on this same thread. Success is read from the manager's state afterwards.
    QCoro::waitFor(account.signIn(email, password));
    if (!account.isAuthenticated()) {
        *error = QStringLiteral("signing in at the backend double failed");
        return false;
    }
    return true;
}

bool ProgramHarness::launch(Launch &launch, const QString &executable, const QStringList &arguments,
    QProcess::ProcessChannelMode channels, int settleMs)
{
    // XDG_RUNTIME_DIR must be accessible to its owner alone.
    QFile::setPermissions(launch.runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    launch.env = QProcessEnvironment::systemEnvironment();
    launch.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    launch.env.insert(QStringLiteral("XDG_RUNTIME_DIR"), launch.runtime.path());
    launch.env.insert(QStringLiteral("XDG_CONFIG_HOME"), launch.config.path());
    launch.env.insert(QStringLiteral("QUENLITH_BACKEND_URL"), m_backend.baseURL());
    launch.env.insert(QStringLiteral("QUENLITH_PUBLISHABLE_KEY"), m_backend.publishableKey());
    launch.env.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), m_service.hostAndPort());
    launch.env.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), RealtimeServiceDouble::caFile());
    // Inserted last so that a caller's value replaces the one set above, for example another
    // QUENLITH_BACKEND_URL. An override can change a variable but not remove it.
    launch.env.insert(launch.overrides);
    launch.program.setProcessEnvironment(launch.env);
    launch.program.setProcessChannelMode(channels);
    launch.program.start(executable, arguments);
    if (!launch.program.waitForStarted(10000))
        return false;
    // The restored sign-in needs the backend's answer before a session can start.
    serve(settleMs);
    // True means that the process started, not that its sign-in was restored: the settle time is a
    // plain wait with no check after it.
    return true;
}

bool ProgramHarness::press(const QString &role, const QString &name)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(QUENLITH_ATSPI_PRESS), {role, name, QStringLiteral("20")});
    return waitForEnd(tool, 30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QList<TranslationSessionRecord> ProgramHarness::historyOnDisk(const Launch &launch)
{
    QSettings onDisk(launch.config.filePath(QStringLiteral("Quenlith/Quenlith.conf")), QSettings::IniFormat);
    // A history that does not decode becomes an empty list, so a caller cannot tell it from one
    // without sessions.
    return TranslationSessionRecord::decodeHistory(onDisk.value("translationSessionHistory").toByteArray())
        .value_or(QList<TranslationSessionRecord>());
}

QList<std::pair<QByteArray, QRect>> ProgramHarness::visibleWindows(const QProcess &process)
{
    const auto xdotool = [](const QStringList &arguments, QByteArray &output) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!waitForEnd(tool, 15000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return false;
        output = tool.readAllStandardOutput();
        return true;
    };
    QList<std::pair<QByteArray, QRect>> windows;
    QByteArray ids;
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(process.processId())},
            ids))
        return windows;
    // A window can vanish between the search and its geometry query; it is then left out and the
    // others are still reported.
    for (const QByteArray &line : ids.split('\n')) {
        const QByteArray id = line.trimmed();
        QByteArray geometry;
        if (id.isEmpty()
            || !xdotool(
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(id)}, geometry))
            continue;
        QHash<QByteArray, int> value;
        for (const QByteArray &field : geometry.split('\n')) {
            // Splits lines such as `X=-5` into the key `X` and the number -5; lines without a key
            // are passed over. A key that never appears reads as 0 below.
            const qsizetype at = field.indexOf('=');
            if (at > 0)
                value.insert(field.left(at), field.mid(at + 1).toInt());
        }
        windows.append({id, QRect(value.value("X"), value.value("Y"), value.value("WIDTH"), value.value("HEIGHT"))});
    }
    return windows;
}

bool ProgramHarness::waitForEnd(QProcess &process, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Turning the event loop also lets QProcess notice that the child has ended. A process still
    // running at the deadline is left running, and the result comes from its state, so an end
    // during the last turn still counts.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return process.state() == QProcess::NotRunning;
}

void ProgramHarness::serve(int milliseconds)
{
    QTest::qWait(milliseconds);
}
