#include "engine/RealtimeMessage.h"

#include <QJsonValue>
#include <QTest>

// The in-place reading of received frames against the full parse it stands in for.
class RealtimeMessageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flatFramesReadAsTheFullParseDoes_data();
    void flatFramesReadAsTheFullParseDoes();
    void base64DecodesAsQtDoes_data();
    void base64DecodesAsQtDoes();
    void appendCarriesTheChunkAsBase64_data();
    void appendCarriesTheChunkAsBase64();
};

void RealtimeMessageTest::flatFramesReadAsTheFullParseDoes_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Whether the frame is read in place; otherwise the full parse has it.
    QTest::addColumn<bool>("flat");

    // What the service sends for each translated chunk, in its order and in Qt's.
    QTest::newRow("service delta") << QByteArray(R"({"type":"response.output_audio.delta","event_id":"event_1",)"
                                                 R"("response_id":"resp_1","item_id":"item_1","output_index":0,)"
                                                 R"("content_index":0,"delta":"AAABAAIA"})")
                                   << true;
    QTest::newRow("delta first") << QByteArray(R"({"delta":"AAA=","type":"session.output_audio.delta"})") << true;
    QTest::newRow("spaces, literals, negative") << QByteArray(" {\r\n\t\"type\" : \"x\" , \"a\":true,\"b\":false,"
                                                              "\"c\":null,\"d\":-12 ,\"delta\":\"\"}\n")
                                                << true;
    QTest::newRow("no delta") << QByteArray(R"({"type":"response.created"})") << true;
    QTest::newRow("delta not a text") << QByteArray(R"({"type":"t","delta":42})") << true;
    QTest::newRow("another key twice") << QByteArray(R"({"type":"t","item_id":"a","item_id":"b","delta":"AA=="})")
                                       << true;

    // Well-formed, but read in full.
    QTest::newRow("escape in a value") << QByteArray(R"({"type":"t","delta":"AA\u003d="})") << false;
    QTest::newRow("escape in a key") << QByteArray(R"({"type":"t","\u0064elta":"AA=="})") << false;
    QTest::newRow("non-ASCII text") << QByteArray("{\"type\":\"t\",\"text\":\"\xc3\xa9\"}") << false;
    QTest::newRow("nested object") << QByteArray(R"({"type":"error","error":{"message":"m"}})") << false;
    QTest::newRow("array") << QByteArray(R"({"type":"t","a":[1]})") << false;
    QTest::newRow("fraction") << QByteArray(R"({"type":"t","a":1.5})") << false;
    QTest::newRow("exponent") << QByteArray(R"({"type":"t","a":1e3})") << false;
    QTest::newRow("sixteen digits") << QByteArray(R"({"type":"t","a":1234567890123456})") << false;
    QTest::newRow("type twice") << QByteArray(R"({"type":"a","type":"b"})") << false;
    QTest::newRow("delta twice") << QByteArray(R"({"type":"t","delta":"AA==","delta":"AAA="})") << false;

    // Malformed or not a frame: the full parse rejects them too.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("empty object") << QByteArray("{}") << false;
    QTest::newRow("no type") << QByteArray(R"({"delta":"AA=="})") << false;
    QTest::newRow("type not a text") << QByteArray(R"({"type":1,"delta":"AA=="})") << false;
    QTest::newRow("unterminated text") << QByteArray(R"({"type":"t","delta":"AA==)") << false;
    QTest::newRow("no closing brace") << QByteArray(R"({"type":"t","delta":"AA==")") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"type":"t",})") << false;
    QTest::newRow("missing colon") << QByteArray(R"({"type" "t"})") << false;
    QTest::newRow("trailing bytes") << QByteArray(R"({"type":"t"}x)") << false;
    QTest::newRow("two objects") << QByteArray(R"({"type":"t"}{"type":"t"})") << false;
    QTest::newRow("control character") << QByteArray("{\"type\":\"t\x01\"}") << false;
    QTest::newRow("NUL after the object") << QByteArray("{\"type\":\"t\"}\0", 13) << false;
    QTest::newRow("leading zero") << QByteArray(R"({"type":"t","a":01})") << false;
    QTest::newRow("bare minus") << QByteArray(R"({"type":"t","a":-})") << false;
    QTest::newRow("literal run on") << QByteArray(R"({"type":"t","a":truex})") << false;
    QTest::newRow("number run on") << QByteArray(R"({"type":"t","a":12x})") << false;
    QTest::newRow("cut short") << QByteArray(R"({"type":"t","a":tr)") << false;
    QTest::newRow("array at the top") << QByteArray(R"([{"type":"t"}])") << false;
    QTest::newRow("single quotes") << QByteArray("{'type':'t'}") << false;
}

void RealtimeMessageTest::flatFramesReadAsTheFullParseDoes()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, flat);

    const std::optional<RealtimeMessage::FlatFrame> read = RealtimeMessage::readFlat(frame);
    QCOMPARE(read.has_value(), flat);
    if (!read)
        return;
    // Whatever is read in place, the full parse takes as well, with the same type and delta.
    const std::optional<QJsonObject> parsed = RealtimeMessage::parse(frame);
    QVERIFY(parsed);
    QCOMPARE(read->type.toByteArray(), parsed->value(QLatin1StringView("type")).toString().toLatin1());
    const QJsonValue delta = parsed->value(QLatin1StringView("delta"));
    QCOMPARE(read->delta.has_value(), delta.isString());
    if (read->delta)
        QCOMPARE(read->delta->toByteArray(), delta.toString().toLatin1());
}

void RealtimeMessageTest::base64DecodesAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("whole groups") << QByteArray("AAECAwQF");
    QTest::newRow("every character") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QTest::newRow("one pad") << QByteArray("AAECAwQ=");
    QTest::newRow("two pads") << QByteArray("AAECAw==");
    QTest::newRow("bits left over, one pad") << QByteArray("AAB=");
    QTest::newRow("bits left over, two pads") << QByteArray("AB==");
    QTest::newRow("three pads") << QByteArray("A===");
    QTest::newRow("only pads") << QByteArray("====");
    QTest::newRow("pad inside") << QByteArray("AA==AAAA");
    QTest::newRow("pad in the middle of a group") << QByteArray("A=AA");
    QTest::newRow("not a multiple of four") << QByteArray("AAECA");
    QTest::newRow("unpadded") << QByteArray("AAE");
    QTest::newRow("line break") << QByteArray("AAEC\nAwQF");
    QTest::newRow("space") << QByteArray("AAE CAw=");
    QTest::newRow("URL alphabet") << QByteArray("AA-_");
    QTest::newRow("NUL") << QByteArray("AA\0A", 4);
    QTest::newRow("high byte") << QByteArray("AA\xff\x41");
}

void RealtimeMessageTest::base64DecodesAsQtDoes()
{
    QFETCH(QByteArray, encoded);

    std::optional<QByteArray> expected;
    if (encoded.size() % 4 == 0) {
        if (auto qt = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors))
            expected = qt.decoded;
    }
    QCOMPARE(RealtimeMessage::decodeBase64(encoded), expected);
}

void RealtimeMessageTest::appendCarriesTheChunkAsBase64_data()
{
    QTest::addColumn<QByteArray>("pcm16");

    // Each remainder of three, and a chunk as the capture makes them.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\xff", 1);
    QTest::newRow("two bytes") << QByteArray("\x00\xfe", 2);
    QTest::newRow("three bytes") << QByteArray("\xfb\xef\xbe", 3);
    QByteArray chunk(2048, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 37 + 11) & 0xff);
    QTest::newRow("a chunk") << chunk;
}

void RealtimeMessageTest::appendCarriesTheChunkAsBase64()
{
    QFETCH(QByteArray, pcm16);

    const QString text = RealtimeMessage::audioAppend(QLatin1StringView("input_audio_buffer.append"), pcm16);
    const std::optional<QJsonObject> message = RealtimeMessage::parse(text.toUtf8());
    QVERIFY(message);
    QCOMPARE(message->size(), 2);
    QCOMPARE(message->value(QLatin1StringView("type")).toString(), QStringLiteral("input_audio_buffer.append"));
    QCOMPARE(message->value(QLatin1StringView("audio")).toString().toLatin1(), pcm16.toBase64());
}

QTEST_GUILESS_MAIN(RealtimeMessageTest)
#include "RealtimeMessageTest.moc"
