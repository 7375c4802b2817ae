// The single-instance socket: who becomes the running instance, how a second launch's request
// reaches it, and that nothing but a well-formed line from the same user gets through.

#include "platform/desktop/SingleInstance.h"
#include "ManualClock.h"
#include "ManualMainScheduler.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>

using namespace std::chrono_literals;

// Lets the enum travel in a QVariant, which both the data columns and the recorded signal
// arguments need.
Q_DECLARE_METATYPE(SingleInstance::Request)

namespace {

// Used as user id and as group id for a party other than the one running the test.
constexpr uid_t nobody = 65534;

// Gives file type and permission bits together, or 0 when there is nothing at the path; an
// existing file has type bits and so cannot yield 0. lstat describes a link itself and not its
// target.
mode_t modeOf(const QString &path)
{
    struct stat info {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

// Runs the blocking client on a worker thread while the test thread keeps the server's event
// loop turning, as the two processes would.
std::optional<bool> sendWhileServing(const SingleInstance::Message &message, const QString &path,
    std::chrono::milliseconds timeout = SingleInstance::defaultTimeout)
{
    // The lambda copies its arguments, so the worker does not depend on this function's variables.
    auto answer = std::async(std::launch::async, [=] { return SingleInstance::sendToRunning(message, path, timeout); });
    // The server lives on this thread. Waiting in get() at once would block the very loop that
    // must answer the client, so the future is polled between short turns of events.
    while (answer.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer.get();
}

} // namespace

// Runs real servers on a socket in a temporary folder and talks to them as a second launch would,
// or with raw bytes where the client would refuse to send them. Server and test share a thread, so
// anything that waits for an answer must keep the event loop turning. Timeouts hang on a manual
// scheduler and pass when a test advances it, while the sockets work in real time.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void socketFolder_data();
    void socketFolder();

    void secondLaunchForwardsItsRequest_data();
    void secondLaunchForwardsItsRequest();
    void theLaunchTokenComesFromTheEnvironment_data();
    void theLaunchTokenComesFromTheEnvironment();
    void socketAndLockArePrivate();
    void staleSocketIsReplaced();
    void closingFreesThePlaceForTheNextInstance();
    void nobodyListeningIsReportedAsSuch();

    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void silentClientIsDroppedAfterTheTimeout();
    void peerOfAnotherUserIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Declared before the scheduler, which is built on it and must be destroyed first.
    ManualClock m_clock;
    std::unique_ptr<ManualMainScheduler> m_scheduler;
};

void SingleInstanceTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_path = m_dir->filePath(QStringLiteral("quenlith.sock"));
    // A new scheduler for each test starts with nothing pending, which the checks of
    // pendingCount() rely on.
    m_scheduler = std::make_unique<ManualMainScheduler>(m_clock);
}

void SingleInstanceTest::socketFolder_data()
{
    QTest::addColumn<QString>("runtime"); // relative to the temporary folder; "-" for unset
    QTest::addColumn<int>("runtimeMode");
    QTest::addColumn<int>("existingFallbackMode"); // 0: none yet; -1: a link to a private folder
    QTest::addColumn<bool>("fallbackOwnedByOther");
    QTest::addColumn<QString>("expected"); // relative; empty: refused

    QTest::newRow("private runtime folder") << "run" << 0700 << 0 << false << "run/quenlith.sock";
    // Others may read this folder but not write to it, and that is enough for it to be used.
    QTest::newRow("runtime folder readable by others") << "run" << 0755 << 0 << false << "run/quenlith.sock";
    QTest::newRow("unset: fresh fallback") << "-" << 0 << 0 << false << "tmp/quenlith-%1/quenlith.sock";
    // Mode 0770 lets the group create or replace files there, so the runtime folder is passed
    // over.
    QTest::newRow("runtime writable by group: fallback")
        << "run" << 0770 << 0 << false << "tmp/quenlith-%1/quenlith.sock";
    QTest::newRow("relative runtime path: fallback")
        << "relative" << 0700 << 0 << false << "tmp/quenlith-%1/quenlith.sock";
    QTest::newRow("existing private fallback") << "-" << 0 << 0700 << false << "tmp/quenlith-%1/quenlith.sock";
    // An existing fallback with the wrong mode is refused, not repaired: the expected path is
    // empty.
    QTest::newRow("fallback writable by others") << "-" << 0 << 0777 << false << "";
    // The link leads to a folder of the same user, and is refused all the same.
    QTest::newRow("fallback is a link") << "-" << 0 << -1 << false << "";
    QTest::newRow("fallback of another user") << "-" << 0 << 0700 << true << "";
}

void SingleInstanceTest::socketFolder()
{
    QFETCH(QString, runtime);
    QFETCH(int, runtimeMode);
    QFETCH(int, existingFallbackMode);
    QFETCH(bool, fallbackOwnedByOther);
    QFETCH(QString, expected);

    const uid_t uid = ::geteuid();
    // Handing the folder over takes chown, which an ordinary user may not do.
    if (fallbackOwnedByOther && uid != 0)
        QSKIP("handing a folder to another user needs root");
    const QString base = m_dir->path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(base + QStringLiteral("tmp")));
    QString runtimeArgument;
    if (runtime == QStringLiteral("relative")) {
        // The name lacks a leading slash, which is all this case needs; no folder is made for it.
        runtimeArgument = QStringLiteral("run");
    } else if (runtime != QStringLiteral("-")) {
        runtimeArgument = base + runtime;
        QVERIFY(QDir().mkpath(runtimeArgument));
        // Set explicitly, because the mode mkpath() gives depends on the umask.
        QCOMPARE(::chmod(QFile::encodeName(runtimeArgument).constData(), mode_t(runtimeMode)), 0);
    }
    // The user's id is part of the fallback's name: for id 1000 it is tmp/quenlith-1000.
    const QString fallback = base + QStringLiteral("tmp/quenlith-%1").arg(uid);
    if (existingFallbackMode > 0) {
        QVERIFY(QDir().mkpath(fallback));
        QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), mode_t(existingFallbackMode)), 0);
        if (fallbackOwnedByOther)
            QCOMPARE(::chown(QFile::encodeName(fallback).constData(), nobody, nobody), 0);
    } else if (existingFallbackMode < 0) {
        QVERIFY(QDir().mkpath(base + QStringLiteral("elsewhere")));
        // The link takes the fallback's own place, so a check that followed it would see an
        // ordinary folder.
        QVERIFY(QFile::link(base + QStringLiteral("elsewhere"), fallback));
    }

    const QString path = SingleInstance::socketPathFor(runtimeArgument, base + QStringLiteral("tmp"), uid);

    QCOMPARE(path,
        expected.isEmpty() ? QString() : base + QString(expected).replace(QStringLiteral("%1"), QString::number(uid)));
    // Holds for a fallback just created and for one found in place. The mask 07777 takes in the
    // setuid, setgid and sticky bits, so these must be clear too.
    if (!expected.isEmpty() && expected.startsWith(QStringLiteral("tmp/")))
        QCOMPARE(modeOf(fallback) & 07777, mode_t(0700));
}

void SingleInstanceTest::secondLaunchForwardsItsRequest_data()
{
    using Request = SingleInstance::Request;
    QTest::addColumn<Request>("request");
    // What the second launch is given; "arrived" is what the running instance's signal must carry.
    // They differ in the rows where the token is left behind.
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("arrived");
    QTest::newRow("show") << Request::show << QByteArray() << QByteArray();
    QTest::newRow("panel") << Request::panel << QByteArray() << QByteArray();
    QTest::newRow("translate") << Request::translate << QByteArray() << QByteArray();
    const QByteArray startupId = "kwin-1234-5678-host-_TIME91234567";
    QTest::newRow("panel, startup notification id") << Request::panel << startupId << startupId;
    const QByteArray xdgToken = "3f2c9a1e-2b7d-4c1f-9e0a-7d5b6c4e8f21";
    QTest::newRow("show, XDG activation token") << Request::show << xdgToken << xdgToken;
    // Exactly at the limit and still sent whole; one byte more, as in the overlong row, drops the
    // token.
    const QByteArray longest(SingleInstance::maxTokenLength, 'a');
    QTest::newRow("the longest token") << Request::panel << longest << longest;
    // A token that could not travel whole is left behind; the request still goes.
    QTest::newRow("overlong token") << Request::panel << longest + 'a' << QByteArray();
    QTest::newRow("token with a space") << Request::panel << QByteArray("two words") << QByteArray();
    // The newline would end the request early and turn the rest into a second line.
    QTest::newRow("token with a newline") << Request::panel << QByteArray("id\nshow") << QByteArray();
}

void SingleInstanceTest::secondLaunchForwardsItsRequest()
{
    QFETCH(SingleInstance::Request, request);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, arrived);
    SingleInstance first(m_path, *m_scheduler);
    QCOMPARE(first.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy requested(&first, &SingleInstance::requested);

    SingleInstance second(m_path, *m_scheduler);
    // The second instance does not get the place, but it knows the socket path to send its request
    // to.
    QCOMPARE(second.listen(), SingleInstance::ListenResult::alreadyRunning);
    QCOMPARE(sendWhileServing({request, token}, second.socketPath()), std::optional<bool>(true));

    // The server handled the request on this thread while the client waited for its answer, so the
    // signal can be counted without further waiting.
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<SingleInstance::Request>(), request);
    QCOMPARE(requested.at(0).at(1).toByteArray(), arrived);
}

void SingleInstanceTest::theLaunchTokenComesFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QByteArray>("activationToken");
    QTest::addColumn<QByteArray>("taken");
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("startup notification id") << QByteArray("id-_TIME5") << QByteArray() << QByteArray("id-_TIME5");
    QTest::newRow("XDG activation token") << QByteArray() << QByteArray("token") << QByteArray("token");
    QTest::newRow("both: the X11 one") << QByteArray("id-_TIME5") << QByteArray("token") << QByteArray("id-_TIME5");
    // An id that could not be sent does not stand in the way of a usable token in the other
    // variable.
    QTest::newRow("unfit id, fit token") << QByteArray("a b") << QByteArray("token") << QByteArray("token");
}

void SingleInstanceTest::theLaunchTokenComesFromTheEnvironment()
{
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, activationToken);
    QFETCH(QByteArray, taken);
    // An empty column means that the variable is unset, not that it is set to an empty text. This
    // also removes what the test run may have inherited.
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("DESKTOP_STARTUP_ID", startupId);
    set("XDG_ACTIVATION_TOKEN", activationToken);
    const QByteArray found = SingleInstance::launchActivationToken();
    // Cleared before the comparison, because a failing QCOMPARE leaves the function at once and
    // the values would reach later tests.
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QCOMPARE(found, taken);
}

void SingleInstanceTest::socketAndLockArePrivate()
{
    SingleInstance instance(m_path, *m_scheduler);
    QCOMPARE(instance.listen(), SingleInstance::ListenResult::listening);

    const mode_t socketMode = modeOf(m_path);
    QVERIFY(S_ISSOCK(socketMode));
    // Reading and writing for the owner, with no special bits; the lock file beside the socket is
    // held to the same.
    QCOMPARE(socketMode & 07777, mode_t(0600));
    QCOMPARE(modeOf(m_path + QStringLiteral(".lock")) & 07777, mode_t(0600));
}

void SingleInstanceTest::staleSocketIsReplaced()
{
    // What a crashed instance leaves: a bound socket file that nobody listens on any more.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(m_path);
    // The zeroed structure supplies the terminating null, so the path has to be shorter than
    // sun_path.
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // bind() creates the file, and closing the descriptor does not remove it. Without listen(),
    // connections to it are refused.
    QCOMPARE(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    QVERIFY(S_ISSOCK(modeOf(m_path)));
    // A file with no listener behind it gives the same answer as no file at all: nullopt, meaning
    // that nobody runs.
    QCOMPARE(SingleInstance::sendToRunning({SingleInstance::Request::show}, m_path, 0ms), std::nullopt);

    SingleInstance instance(m_path, *m_scheduler);
    // Nobody holds the place, so the leftover file must not pass for a running instance; the
    // request sent afterwards shows that the new socket really works.
    QCOMPARE(instance.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy requested(&instance, &SingleInstance::requested);
    QCOMPARE(sendWhileServing({SingleInstance::Request::show}, m_path), std::optional<bool>(true));
    QCOMPARE(requested.count(), 1);
}

void SingleInstanceTest::closingFreesThePlaceForTheNextInstance()
{
    {
        SingleInstance first(m_path, *m_scheduler);
        QCOMPARE(first.listen(), SingleInstance::ListenResult::listening);
    }
    // Leaving the block destroyed the first instance, and 0 from modeOf() means that its socket
    // file went with it.
    QCOMPARE(modeOf(m_path), mode_t(0));
    SingleInstance next(m_path, *m_scheduler);
    QCOMPARE(next.listen(), SingleInstance::ListenResult::listening);
}

void SingleInstanceTest::nobodyListeningIsReportedAsSuch()
{
    QCOMPARE(SingleInstance::sendToRunning({SingleInstance::Request::show}, m_path, 100ms), std::nullopt);

    // An empty path is what socketPathFor() gives for a refused folder. Listening on it must fail
    // with a message, not look like another instance.
    SingleInstance unsafe(QString(), *m_scheduler);
    QCOMPARE(unsafe.listen(), SingleInstance::ListenResult::failed);
    QVERIFY(!unsafe.errorString().isEmpty());
}

void SingleInstanceTest::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("unknown word") << QByteArray("quit\n");
    QTest::newRow("other case") << QByteArray("SHOW\n");
    QTest::newRow("carriage return") << QByteArray("show\r\n");
    QTest::newRow("empty line") << QByteArray("\n");
    // The first line alone would be valid; what follows its newline spoils the whole request.
    QTest::newRow("two lines") << QByteArray("show\npanel\n");
    QTest::newRow("argument") << QByteArray("show --panel\n");
    QTest::newRow("unknown field") << QByteArray("panel startup=abc\n");
    QTest::newRow("empty token") << QByteArray("panel activation=\n");
    QTest::newRow("two tokens") << QByteArray("panel activation=a activation=b\n");
    QTest::newRow("token with a control character") << QByteArray("panel activation=a\tb\n");
    QTest::newRow("overlong token") << "panel activation=" + QByteArray(SingleInstance::maxTokenLength + 1, 'a') + '\n';
    // No end of line ever comes, so the refusal has to follow from the length alone.
    QTest::newRow("overlong, no newline") << QByteArray(SingleInstance::maxLineLength + 8, 's');
    QTest::newRow("overlong line") << QByteArray(SingleInstance::maxLineLength + 8, 'p') + '\n';
}

void SingleInstanceTest::malformedRequestsAreRefused()
{
    QFETCH(QByteArray, sent);
    SingleInstance instance(m_path, *m_scheduler);
    QCOMPARE(instance.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy requested(&instance, &SingleInstance::requested);

    QLocalSocket client;
    QByteArray answer;
    // Collected as it arrives, since the server closes the connection soon after answering.
    connect(&client, &QLocalSocket::readyRead, &client, [&] { answer += client.readAll(); });
    client.connectToServer(m_path);
    client.write(sent);
    // Client and server share this thread, and the macro turns the event loop between its checks.
    // The manual clock stands still, so the server closes because of what it read and not because
    // of a timeout.
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);

    QCOMPARE(answer, QByteArray("refused\n"));
    QCOMPARE(requested.count(), 0);
    // The refused client's timeout must be cancelled with its connection.
    QCOMPARE(m_scheduler->pendingCount(), 0);
}

void SingleInstanceTest::silentClientIsDroppedAfterTheTimeout()
{
    SingleInstance instance(m_path, *m_scheduler);
    QCOMPARE(instance.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy requested(&instance, &SingleInstance::requested);

    QLocalSocket silent;
    silent.connectToServer(m_path);
    QVERIFY(silent.waitForConnected(1000));
    // Wait until the server has accepted the client and set its timeout; advancing earlier would
    // move the clock before there was anything to expire.
    QTRY_COMPARE(m_scheduler->pendingCount(), 1);
    // Two bytes and no newline: a request begun but not finished.
    silent.write("sh");

    // One millisecond short of the limit. The short wait in real time gives a premature disconnect
    // the chance to show.
    m_scheduler->advance(SingleInstance::defaultTimeout - 1ms);
    QTest::qWait(50);
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);
    // Together the two steps come to exactly defaultTimeout.
    m_scheduler->advance(1ms);
    QTRY_COMPARE(silent.state(), QLocalSocket::UnconnectedState);

    // The server still answers the next launch.
    QCOMPARE(sendWhileServing({SingleInstance::Request::panel}, m_path), std::optional<bool>(true));
    QCOMPARE(requested.count(), 1);
}

void SingleInstanceTest::peerOfAnotherUserIsRefused()
{
    // Taking on another user's id is possible for root alone, so the test is skipped elsewhere.
    if (::geteuid() != 0)
        QSKIP("a client of another user needs root to be made");
    SingleInstance instance(m_path, *m_scheduler);
    QCOMPARE(instance.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy requested(&instance, &SingleInstance::requested);
    // Open the file permissions up, so that only the peer check stands in the way.
    const QByteArray path = QFile::encodeName(m_path);
    // The folder is opened too, because connecting needs search permission on it as well as write
    // permission on the socket.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(path.constData(), 0666), 0);

    // The child uses system calls only (it is the fork of a threaded process): it connects as
    // "nobody", sends a valid request and exits 0 when the server closed without answering.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: after setuid() the process may no longer change it. The exit codes
        // tell the failures apart: 3 for the change of user, 2 for the connection, 1 for an answer
        // received.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        // The result is not checked, as the read that follows decides the outcome.
        [[maybe_unused]] const auto written = ::write(fd, "show\n", 5);
        char answer[16];
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);
    }
    QVERIFY(child > 0);
    int status = 0;
    bool reaped = false;
    // The child waits for a server that runs on this thread, so waitpid() must not block. The
    // macro evaluates its condition repeatedly, and "reaped" keeps it from waiting again for a
    // child already collected, which would fail.
    QTRY_VERIFY(reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(requested.count(), 0);

    // The same request from this user goes through.
    QCOMPARE(sendWhileServing({SingleInstance::Request::show}, m_path), std::optional<bool>(true));
    QCOMPARE(requested.count(), 1);
}

// Sockets need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
