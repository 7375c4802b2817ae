/*
 * Runs the probe as a child process against a service double in the test process and checks what
 * both sides saw. A helper points the child at the double through environment variables, waits for
 * its exit and turns its standard output into JSON objects. One data-driven test streams a
 * half-second file and compares the echoed audio, the event lines and the recorded connection. The
 * other has the handshake refused and expects a single error line.
 */
#include "RealtimeServiceDouble.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class RealtimeProbeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the rows by the _data suffix, so both names must change together.
    void streamsInputAndRecordsTheEcho_data();
    void streamsInputAndRecordsTheEcho();
    void reportsARefusedConnection();

private:
    // Runs the probe with @p arguments against @p service while the event loop serves it.
    QList<QJsonObject> runProbe(RealtimeServiceDouble &service, const QStringList &arguments, int *exitCode);
};

// A probe that crashes or is killed after 30 s gives an exit code of -1; the lines it printed
// until then are still returned.
QList<QJsonObject> RealtimeProbeTest::runProbe(
    RealtimeServiceDouble &service, const QStringList &arguments, int *exitCode)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), service.hostAndPort());
    environment.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), RealtimeServiceDouble::caFile());
    probe.setProcessEnvironment(environment);
    // Keeps error text out of the output parsed below and shows it in the test's own error stream.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(QUENLITH_PROBE_PATH), arguments);
    // Waiting this way processes events, which the double needs to answer; a blocking wait would
    // leave the probe without a service.
    if (!QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 30000)) {
        probe.kill();
        probe.waitForFinished();
    }
    *exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    QList<QJsonObject> lines;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

void RealtimeProbeTest::streamsInputAndRecordsTheEcho_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("appendType");
    QTest::addColumn<QString>("deltaType");
    // The two modes use different message names, so the double has to be told which appends to
    // echo and under which type.
    QTest::newRow("sync") << QStringLiteral("sync") << QStringLiteral("session.input_audio_buffer.append")
                          << QStringLiteral("session.output_audio.delta");
    QTest::newRow("voice") << QStringLiteral("voice") << QStringLiteral("input_audio_buffer.append")
                           << QStringLiteral("response.audio.delta");
}

void RealtimeProbeTest::streamsInputAndRecordsTheEcho()
{
    QFETCH(QString, mode);
    QFETCH(QString, appendType);
    QFETCH(QString, deltaType);

    RealtimeServiceDouble service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.setEchoAudio(appendType, deltaType);

    QTemporaryDir dir;
    QByteArray input(24000, Qt::Uninitialized); // half a second
    // The pattern repeats every 256 bytes and 4800 is no multiple of that, so a lost chunk or two
    // swapped neighbours show up in the comparison.
    for (int i = 0; i < input.size(); ++i)
        input[i] = char(i * 13);
    QFile inputFile(dir.filePath(QStringLiteral("in.pcm")));
    QVERIFY(inputFile.open(QIODevice::WriteOnly));
    inputFile.write(input);
    // Closing flushes the samples to disk before the probe reads them.
    inputFile.close();
    const QString outputPath = dir.filePath(QStringLiteral("out.pcm"));

    int exitCode = 0;
    // 24000 bytes in chunks of 4800 make five sends, 0.1 s apart, the last about 0.4 s after
    // connecting. The 1.5 s count from the probe's start, so connecting and the last echo must fit
    // in the rest.
    const QList<QJsonObject> lines = runProbe(service,
        {QStringLiteral("--mode"), mode, QStringLiteral("--secret"), QStringLiteral("ek_probe"),
            QStringLiteral("--target"), QStringLiteral("de"), QStringLiteral("--input"), inputFile.fileName(),
            QStringLiteral("--chunk-bytes"), QStringLiteral("4800"), QStringLiteral("--seconds"), QStringLiteral("1.5"),
            QStringLiteral("--output"), outputPath},
        &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first().value(u"event").toString(), QStringLiteral("connected"));
    qint64 audioBytes = 0;
    double last = 0;
    for (const QJsonObject &line : lines) {
        // Equal times pass, since lines are stamped to the millisecond.
        QVERIFY(line.value(u"t").toDouble() >= last);
        last = line.value(u"t").toDouble();
        if (line.value(u"event").toString() == u"audio")
            audioBytes += line.value(u"bytes").toInteger();
    }
    QCOMPARE(audioBytes, qint64(input.size()));
    QFile outputFile(outputPath);
    QVERIFY(outputFile.open(QIODevice::ReadOnly));
    QCOMPARE(outputFile.readAll(), input);

    // The configuration, five appends of 4800 bytes and, in sync mode, the close message.
    QVERIFY(service.waitForClosed());
    const auto &connection = service.connection();
    QCOMPARE(connection.handshake.header("Authorization"), std::optional(QByteArrayLiteral("Bearer ek_probe")));
    QCOMPARE(connection.frames.count(), mode == u"sync" ? 7 : 6);
    // 1000 is WebSocket's normal closure: the connection ended with a close handshake, not by the
    // process going away.
    QCOMPARE(connection.closeCode, 1000);
}

// Without --seconds, an error before connecting makes the probe finish by itself, and with 0,
// because a refused connection is a reported result and not a usage error.
void RealtimeProbeTest::reportsARefusedConnection()
{
    RealtimeServiceDouble service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.setRefuseHandshakes(true);
    int exitCode = -1;
    const QList<QJsonObject> lines = runProbe(service,
        {QStringLiteral("--mode"), QStringLiteral("sync"), QStringLiteral("--secret"), QStringLiteral("x"),
            QStringLiteral("--target"), QStringLiteral("de")},
        &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].value(u"event").toString(), QStringLiteral("error"));
    QVERIFY(lines[0].value(u"text").toString().startsWith(QStringLiteral("connection lost: ")));
}

QTEST_GUILESS_MAIN(RealtimeProbeTest)
#include "RealtimeProbeTest.moc"
