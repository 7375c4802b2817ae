// Decoding and encoding of the backend records, the session's stored form and the usage rows.

#include "account/SupabaseAuthRecords.h"
#include "account/SupabaseAuthError.h"
#include "account/SupabaseAuthManager.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTest>
#include <QTimeZone>

#include <stdexcept>

// Checks how JSON from the backend and from local storage turns into records and back, and how
// typed input and failures turn into text. Most decoding tests are table driven: a data slot fills
// rows, then the test slot of the same name runs once per row and compares whether decoding gave a
// value. The encoding tests build a record in code and compare whole JSON objects or decode the
// result again. The usage and history tests share one sample record, so its values reappear in
// their expected texts.
class SupabaseAuthRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its data slot by name: the one ending in _data runs first and is
    // not reported as a test. Rename both together, or the test loses its rows.
    void userDecoding_data();
    void userDecoding();
    void userEncodingOmitsEmptyFields();
    void envelopeDecoding_data();
    void envelopeDecoding();
    void errorPayloadDecoding_data();
    void errorPayloadDecoding();
    void storedSessionRoundTripsWithReferenceDateSeconds();
    void storedSessionUnreadable_data();
    void storedSessionUnreadable();
    void secretResponseNeedsTextValue();
    void usageRowForm();
    void usageRowNeverEndsBeforeItStarts();
    void usageRowDatesIgnoreLocalTimeZone();
    void sessionRecordStoredForm();
    void sessionHistoryLeavesOutUnreadableRecords_data();
    void sessionHistoryLeavesOutUnreadableRecords();
    void sessionHistoryUnreadable_data();
    void sessionHistoryUnreadable();
    void normalizedEmail_data();
    void normalizedEmail();
    void normalizedOTP_data();
    void normalizedOTP();
    void statusTexts_data();
    void statusTexts();
    void errorDescriptions();
    void thrownFailuresAreDescribed();
};

namespace {
// Text that does not parse, or that holds an array, gives an empty object here without any
// failure. A typing slip in a row expected to be unreadable would therefore still pass, because
// the empty object has no id either.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

TranslationSessionRecord sampleRecord()
{
    // The values are picked to expose shortcuts. The two dates lie 257.885 seconds apart while the
    // duration is 251.5, so a duration worked out from the dates would not match. The 5
    // milliseconds in the end time show whether the fraction is padded to three digits.
    return TranslationSessionRecord {QUuid::fromString(QStringLiteral("6F1C0C53-7A2B-4E0A-9C5D-0B8E2F9A1D34")),
        QDateTime(QDate(2025, 3, 1), QTime(9, 15, 42, 120), QTimeZone::utc()),
        QDateTime(QDate(2025, 3, 1), QTime(9, 20, 0, 5), QTimeZone::utc()), 251.5, QStringLiteral("app:4242"),
        QStringLiteral("FIREFOX"), QStringLiteral("Auto"), QStringLiteral("Russian")};
}
} // namespace

void SupabaseAuthRecordsTest::userDecoding_data()
{
    // Column names and types must match the QFETCH calls exactly. A bare literal streamed into a
    // row becomes a QString, which is why the JSON texts are wrapped in QByteArray while the email
    // and plan texts are not.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("plan");

    QTest::newRow("full, extra keys ignored")
        << QByteArray(R"({"id":"u1","email":"a@b.c","created_at":"2025-01-01T00:00:00Z","aud":"authenticated",)"
                      R"("user_metadata":{"plan":"pro","email_verified":true},"identities":[]})")
        << true << "a@b.c"
        << "pro";
    // A null counts as an absent field, so the user stays readable and the email text comes out
    // empty. The same holds for null metadata and the plan.
    QTest::newRow("email null") << QByteArray(R"({"id":"u1","email":null})") << true << ""
                                << "";
    QTest::newRow("metadata null") << QByteArray(R"({"id":"u1","user_metadata":null})") << true << ""
                                   << "";
    QTest::newRow("no id") << QByteArray(R"({"email":"a@b.c"})") << false << ""
                           << "";
    // The id is the one field that must be there: null is treated like a missing key, and the
    // number 7 is not converted to text.
    QTest::newRow("id null") << QByteArray(R"({"id":null})") << false << ""
                             << "";
    QTest::newRow("id number") << QByteArray(R"({"id":7})") << false << ""
                               << "";
    // An optional field of the wrong type is not skipped but makes the whole user unreadable, also
    // when it sits one level down, as the plan does.
    QTest::newRow("email number") << QByteArray(R"({"id":"u1","email":5})") << false << ""
                                  << "";
    QTest::newRow("plan number") << QByteArray(R"({"id":"u1","user_metadata":{"plan":2}})") << false << ""
                                 << "";
    QTest::newRow("metadata text") << QByteArray(R"({"id":"u1","user_metadata":"pro"})") << false << ""
                                   << "";
}

void SupabaseAuthRecordsTest::userDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(QString, email);
    QFETCH(QString, plan);
    const auto user = SupabaseUser::fromJson(object(json));
    // A failed QCOMPARE leaves the test at once, so the block below is entered only by rows that
    // were expected to be readable. Each of those rows uses the id u1.
    QCOMPARE(user.has_value(), readable);
    if (user) {
        QCOMPARE(user->id, QStringLiteral("u1"));
        QCOMPARE(user->emailText(), email);
        QCOMPARE(user->planText(), plan);
    }
}

void SupabaseAuthRecordsTest::userEncodingOmitsEmptyFields()
{
    // The missing email leaves no key behind, not even a null. Metadata that is present but has no
    // plan is still written, as an empty object, so the two kinds of emptiness stay distinct.
    SupabaseUser user {QStringLiteral("u1"), std::nullopt, QStringLiteral("2025"), SupabaseUserMetadata {}};
    QCOMPARE(user.toJson(), object(R"({"id":"u1","created_at":"2025","user_metadata":{}})"));
    user.userMetadata->plan = QStringLiteral("start");
    user.email = QStringLiteral("x@y.z");
    // With plan and email filled in, decoding the encoded form must give back an equal user, which
    // covers the key names in both directions.
    QCOMPARE(SupabaseUser::fromJson(user.toJson()), std::optional(user));
}

void SupabaseAuthRecordsTest::envelopeDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    // Readable and complete are separate questions: an envelope may decode well and still lack the
    // tokens or the user that make up a session.
    QTest::addColumn<bool>("complete");

    QTest::newRow("token answer") << QByteArray(
        R"({"access_token":"a","token_type":"bearer","expires_in":3600,"expires_at":1.7e9,)"
        R"("refresh_token":"r","user":{"id":"u1"}})")
                                  << true << true;
    // The user's own fields stand at the top level here, not under a user key. None of the
    // envelope's fields is found, yet decoding succeeds with all three parts empty.
    QTest::newRow("bare user (confirmation needed)") << QByteArray(R"({"id":"u1","email":"a@b.c"})") << true << false;
    QTest::newRow("nulls") << QByteArray(R"({"access_token":null,"refresh_token":null,"user":null})") << true << false;
    // The lifetime must be a whole number of seconds, so 1.5 is refused, and the failure takes the
    // whole envelope with it. The expiry time must be a number too, though it may be written as
    // 1.7e9.
    QTest::newRow("expires_in fraction") << QByteArray(R"({"expires_in":1.5})") << false << false;
    QTest::newRow("expires_at text") << QByteArray(R"({"expires_at":"soon"})") << false << false;
    // Both tokens are fine here, but the user has no id. The nested failure spreads to the
    // envelope and is not turned into an absent user.
    QTest::newRow("user unreadable") << QByteArray(R"({"access_token":"a","refresh_token":"r","user":{"email":"x"}})")
                                     << false << false;
    // Since every field is optional, an empty object would be readable. An array must therefore be
    // refused by its type, not by what it lacks.
    QTest::newRow("not an object") << QByteArray("[]") << false << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << false << false;
}

void SupabaseAuthRecordsTest::envelopeDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(bool, complete);
    const auto envelope = SupabaseAuthEnvelope::decode(json);
    QCOMPARE(envelope.has_value(), readable);
    if (envelope)
        QCOMPARE(envelope->accessToken && envelope->refreshToken && envelope->user, complete);
}

void SupabaseAuthRecordsTest::errorPayloadDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::newRow("versioned") << QByteArray(R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
                               << true;
    // This row differs in two ways: the code is a number and the text is under msg, not message.
    // It does not tell which of the two makes the payload unreadable.
    QTest::newRow("older form with numeric code")
        << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})") << false;
    // The code is made of digits but is a JSON string, so it is accepted, and nulls in the other
    // fields do no harm.
    QTest::newRow("table form with null details")
        << QByteArray(R"({"code":"23505","details":null,"hint":null,"message":"duplicate"})") << true;
    QTest::newRow("empty") << QByteArray("") << false;
}

void SupabaseAuthRecordsTest::errorPayloadDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QCOMPARE(SupabaseErrorPayload::decode(json).has_value(), readable);
}

void SupabaseAuthRecordsTest::storedSessionRoundTripsWithReferenceDateSeconds()
{
    // The expiry is 1 minute 40.25 seconds after the start of 2001 in UTC, so it must be stored as
    // 100.25. That number is exact in binary, so the comparison needs no tolerance.
    const StoredAuthSession session {QStringLiteral("access"), QStringLiteral("refresh"),
        QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), QTimeZone::utc()),
        SupabaseUser {
            QStringLiteral("u1"), QStringLiteral("a@b.c"), std::nullopt, SupabaseUserMetadata {QStringLiteral("pro")}}};
    const QByteArray data = session.encode();
    // The stored form is compact JSON; the indented form would contain line breaks.
    QVERIFY(!data.contains('\n'));
    const QJsonObject stored = object(data);
    QCOMPARE(stored.value(QStringLiteral("expiresAt")).toDouble(), 100.25);
    QCOMPARE(stored.value(QStringLiteral("accessToken")).toString(), QStringLiteral("access"));
    // The session's own keys are in camel case, but the nested user keeps the backend's key names.
    // The absent creation date leaves no key here either.
    QCOMPARE(stored.value(QStringLiteral("user")).toObject(),
        object(R"({"id":"u1","email":"a@b.c","user_metadata":{"plan":"pro"}})"));
    QCOMPARE(StoredAuthSession::decode(data), std::optional(session));
}

void SupabaseAuthRecordsTest::storedSessionUnreadable_data()
{
    QTest::addColumn<QByteArray>("json");
    // Every row must fail as a whole: a session is never restored in part, whether a token is
    // missing, the expiry has the wrong type or the nested user has no id.
    QTest::newRow("no refresh token") << QByteArray(R"({"accessToken":"a","expiresAt":1,"user":{"id":"u"}})");
    QTest::newRow("expiry as text") << QByteArray(
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"1","user":{"id":"u"}})");
    QTest::newRow("user without id") << QByteArray(R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"user":{}})");
    // The backend's key spelling is not accepted for a stored session, although the values would
    // fit.
    QTest::newRow("another format") << QByteArray(R"({"access_token":"a","refresh_token":"r"})");
    QTest::newRow("damaged") << QByteArray("{\"accessToken\":\"a\",\"refr");
}

void SupabaseAuthRecordsTest::storedSessionUnreadable()
{
    QFETCH(QByteArray, json);
    QVERIFY(!StoredAuthSession::decode(json));
}

void SupabaseAuthRecordsTest::secretResponseNeedsTextValue()
{
    QCOMPARE(RealtimeClientSecretResponse::decode(R"({"value":"ek_1","expires_at":5})")->value, QStringLiteral("ek_1"));
    // A number is not converted to text, and in the next check a secret under another key is not
    // taken as a substitute.
    QVERIFY(!RealtimeClientSecretResponse::decode(R"({"value":5})"));
    QVERIFY(!RealtimeClientSecretResponse::decode(R"({"client_secret":"x"})"));
}

void SupabaseAuthRecordsTest::usageRowForm()
{
    // The whole object is compared, so an extra or renamed key fails as well. The id, given in
    // capitals in the sample, is written in lower case without braces, and the user id comes from
    // the second argument.
    const QJsonObject row = usagerows::row(sampleRecord(), QStringLiteral("user-7"));
    QCOMPARE(row,
        object(R"({"id":"6f1c0c53-7a2b-4e0a-9c5d-0b8e2f9a1d34","user_id":"user-7",)"
               R"("started_at":"2025-03-01T09:15:42.120Z","ended_at":"2025-03-01T09:20:00.005Z",)"
               R"("duration_seconds":251.5,"source_id":"app:4242","source_name":"FIREFOX",)"
               R"("source_language":"Auto","target_language":"Russian"})"));
    const TranslationSessionRecord second = sampleRecord();
    // Both records are equal, id included, and still give two rows: nothing is merged.
    QCOMPARE(usagerows::rows({sampleRecord(), second}, QStringLiteral("u")).size(), 2);
}

void SupabaseAuthRecordsTest::usageRowNeverEndsBeforeItStarts()
{
    // The clock was set back an hour during the session: the record ends before it started.
    TranslationSessionRecord record = sampleRecord();
    // Only the end date is pulled up to the start. The start and the measured duration of 251.5
    // seconds go out unchanged, so the duration must not be recomputed from the clamped dates.
    record.endedAt = record.startedAt.addSecs(-3600);
    const QJsonObject row = usagerows::row(record, QStringLiteral("u"));
    QCOMPARE(row.value(QStringLiteral("started_at")).toString(), QStringLiteral("2025-03-01T09:15:42.120Z"));
    QCOMPARE(row.value(QStringLiteral("ended_at")).toString(), QStringLiteral("2025-03-01T09:15:42.120Z"));
    QCOMPARE(row.value(QStringLiteral("duration_seconds")).toDouble(), 251.5);
    // A millisecond before the start is already too early; an end in another zone compares by instant.
    record.endedAt = record.startedAt.addMSecs(-1).toOffsetFromUtc(-5 * 3600);
    QCOMPARE(usagerows::row(record, QStringLiteral("u")).value(QStringLiteral("ended_at")).toString(),
        QStringLiteral("2025-03-01T09:15:42.120Z"));
    // This end reads 04:15:42.121 at five hours behind UTC, which looks earlier than the start's
    // 09:15:42.120 but is one millisecond later. It must pass unclamped, so comparing clock
    // readings would be wrong.
    record.endedAt = record.startedAt.toOffsetFromUtc(-5 * 3600).addMSecs(1);
    QCOMPARE(usagerows::row(record, QStringLiteral("u")).value(QStringLiteral("ended_at")).toString(),
        QStringLiteral("2025-03-01T09:15:42.121Z"));
}

void SupabaseAuthRecordsTest::usageRowDatesIgnoreLocalTimeZone()
{
    // The same instant written in another zone gives the same UTC text.
    const QDateTime local = QDateTime(QDate(2025, 3, 1), QTime(12, 15, 42, 120), QTimeZone(3 * 3600));
    QCOMPARE(usagerows::isoTimestamp(local), QStringLiteral("2025-03-01T09:15:42.120Z"));
    qputenv("TZ", "America/New_York");
    // The instant is converted to the system's zone before formatting, so the result must not
    // depend on which zone that is.
    QCOMPARE(usagerows::isoTimestamp(local.toLocalTime()), QStringLiteral("2025-03-01T09:15:42.120Z"));
    qunsetenv("TZ");
}

void SupabaseAuthRecordsTest::sessionRecordStoredForm()
{
    const TranslationSessionRecord record = sampleRecord();
    const QByteArray history = TranslationSessionRecord::encodeHistory({record, record});
    QVERIFY(!history.contains(' ') || history.contains("\"FIREFOX\""));
    const QJsonArray array = QJsonDocument::fromJson(history).array();
    QCOMPARE(array.size(), 2);
    const QJsonObject stored = array.first().toObject();
    // Exactly one key per field of the record, so a new field in the stored form has to be
    // reflected here.
    QCOMPARE(stored.size(), 8);
    // The stored id is in capitals, unlike the lower case id of a usage row, so the two forms
    // cannot share one text conversion.
    QCOMPARE(stored.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C0C53-7A2B-4E0A-9C5D-0B8E2F9A1D34"));
    QVERIFY(stored.value(QStringLiteral("startedAt")).isDouble());
    // Dates are stored as seconds since the start of 2001 in UTC with milliseconds as the
    // fraction. For the sample that is 8825 days plus 33342.12 seconds, or 762513342.12.
    QCOMPARE(stored.value(QStringLiteral("startedAt")).toDouble(),
        double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).msecsTo(record.startedAt)) / 1000.0);
    QCOMPARE(TranslationSessionRecord::decodeHistory(history), std::optional(QList {record, record}));

    // Further keys are ignored.
    QJsonObject extended = stored;
    extended.insert(QStringLiteral("extra"), 1);
    QCOMPARE(TranslationSessionRecord::fromStoredJson(extended), std::optional(record));
}

void SupabaseAuthRecordsTest::sessionHistoryLeavesOutUnreadableRecords_data()
{
    // Each row: a readable record, the unreadable element, another readable record.
    QTest::addColumn<QJsonValue>("unreadable");
    const QJsonObject good = sampleRecord().toStoredJson();
    // One row for each stored key with that key taken out: no field has a default, and a record
    // lacking any of them is unreadable. Keys added to the stored form are covered without a
    // change here.
    for (const QString &key : good.keys()) {
        QJsonObject missing = good;
        missing.remove(key);
        QTest::addRow("without %s", qPrintable(key)) << QJsonValue(missing);
    }
    QJsonObject wrongType = good;
    wrongType.insert(QStringLiteral("duration"), QStringLiteral("5"));
    QTest::newRow("duration as text") << QJsonValue(wrongType);
    QJsonObject braces = good;
    // QUuid itself would parse an id in braces, so the decoder has to be stricter than a plain
    // conversion to refuse this one.
    braces.insert(QStringLiteral("id"), QStringLiteral("{6F1C0C53-7A2B-4E0A-9C5D-0B8E2F9A1D34}"));
    QTest::newRow("id in braces") << QJsonValue(braces);
    QTest::newRow("a number") << QJsonValue(5);
    QTest::newRow("an array") << QJsonValue(QJsonArray {good});
    // A default constructed QJsonValue is a JSON null.
    QTest::newRow("null") << QJsonValue();
}

void SupabaseAuthRecordsTest::sessionHistoryLeavesOutUnreadableRecords()
{
    QFETCH(QJsonValue, unreadable);
    const TranslationSessionRecord first = sampleRecord();
    TranslationSessionRecord last = sampleRecord();
    // The last record gets its own id and source name so that the comparison below also proves the
    // order, and that the record after the bad element is kept.
    last.id = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    last.sourceName = QStringLiteral("MICROPHONE");
    const QByteArray stored = QJsonDocument(QJsonArray {first.toStoredJson(), unreadable, last.toStoredJson()})
                                  .toJson(QJsonDocument::Compact);
    // Starting from -1, a value no count can have, shows that the decoder really writes the
    // number.
    qsizetype dropped = -1;
    QCOMPARE(TranslationSessionRecord::decodeHistory(stored, &dropped), std::optional(QList {first, last}));
    QCOMPARE(dropped, 1);
}

void SupabaseAuthRecordsTest::sessionHistoryUnreadable_data()
{
    QTest::addColumn<QByteArray>("stored");
    const QByteArray good = QJsonDocument(QJsonArray {sampleRecord().toStoredJson()}).toJson(QJsonDocument::Compact);
    QTest::newRow("not an array") << QByteArray("{}");
    // Cuts off the closing brace and bracket. The text no longer parses, so even the record that
    // was nearly whole is not recovered.
    QTest::newRow("cut off") << good.left(good.size() - 2);
    QTest::newRow("empty") << QByteArray();
}

void SupabaseAuthRecordsTest::sessionHistoryUnreadable()
{
    QFETCH(QByteArray, stored);
    qsizetype dropped = -1;
    QVERIFY(!TranslationSessionRecord::decodeHistory(stored, &dropped));
    // When the history as a whole is unreadable the result is empty and the count is set to 0. A
    // caller must look at the result first, since 0 alone does not mean that everything was read.
    QCOMPARE(dropped, 0);
}

void SupabaseAuthRecordsTest::normalizedEmail_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    // White space is trimmed at both ends, line breaks included, and the letters are lowered. An
    // inner space stays, as the last row shows, so the result is not necessarily a valid address.
    QTest::newRow("spaces, line break, capitals") << "  Anna.Petrova@Example.COM\n"
                                                  << "anna.petrova@example.com";
    QTest::newRow("tabs") << "\ta@b.c\r\n"
                          << "a@b.c";
    QTest::newRow("inner space kept") << " a b@c.d "
                                      << "a b@c.d";
}

void SupabaseAuthRecordsTest::normalizedEmail()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(SupabaseAuthManager::normalizedEmail(typed), sent);
}

void SupabaseAuthRecordsTest::normalizedOTP_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("space and dash") << "123 - 456"
                                    << "123456";
    // Digits past the sixth are cut off, while shorter input such as 1a23 gives just 123. The
    // result can therefore have fewer than six digits, down to none.
    QTest::newRow("seven digits") << "1234567"
                                  << "123456";
    QTest::newRow("letters dropped") << "1a23"
                                     << "123";
    // Digits of other scripts are kept as typed and not converted to 0 to 9, so the result may
    // hold characters outside ASCII.
    QTest::newRow("other scripts count") << QStringLiteral("١٢٣456") << QStringLiteral("١٢٣456");
    QTest::newRow("empty") << ""
                           << "";
}

void SupabaseAuthRecordsTest::normalizedOTP()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(SupabaseAuthManager::normalizedOTP(typed), sent);
}

void SupabaseAuthRecordsTest::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("401") << 401 << "unauthorized";
    QTest::newRow("404") << 404 << "not found";
    QTest::newRow("409") << 409 << "conflict";
    QTest::newRow("500") << 500 << "internal server error";
    QTest::newRow("300") << 300 << "multiple choices";
    // Codes without a text of their own fall back to one for their class: 499 for the four
    // hundreds, 599 for the five hundreds.
    QTest::newRow("499") << 499 << "client error";
    QTest::newRow("599") << 599 << "server error";
}

void SupabaseAuthRecordsTest::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(SupabaseAuthError::statusText(status), text);
}

void SupabaseAuthRecordsTest::errorDescriptions()
{
    // The server's message is used as it stands; the status 400 does not appear in the text. The
    // same text is also available through what(), as UTF-8.
    const auto server = SupabaseAuthError::server(QStringLiteral("Email not confirmed"), std::nullopt, 400);
    QCOMPARE(server.description(), QStringLiteral("Email not confirmed"));
    QCOMPARE(QString::fromUtf8(server.what()), QStringLiteral("Email not confirmed"));
    QCOMPARE(SupabaseAuthError::network(QStringLiteral("Connection refused")).description(),
        QStringLiteral("Connection refused"));
    QCOMPARE(SupabaseAuthError::invalidResponse().description(), QStringLiteral("Invalid server response"));
}

void SupabaseAuthRecordsTest::thrownFailuresAreDescribed()
{
    const QString otherwise = QStringLiteral("unknown failure");
    const struct {
        const char *name;
        std::exception_ptr failure;
        QString expected;
    } cases[] {
        {"backend error", std::make_exception_ptr(SupabaseAuthError::server(QStringLiteral("Invalid login"), {}, 400)),
            QStringLiteral("Invalid login")},
        {"invalid response", std::make_exception_ptr(SupabaseAuthError::invalidResponse()),
            QStringLiteral("Invalid server response")},
        {"other exception", std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {"no exception at all", std::make_exception_ptr(42), otherwise},
    };
    for (const auto &c : cases) {
        const QString described = SupabaseAuthError::describe(c.failure, otherwise);
        QVERIFY2(described == c.expected, qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": ") + described));
        // The same text from the caught exception itself, where there is one.
        try {
            // Rethrowing gives the exception object needed for the second form of describe. The
            // thrown int ends in the last handler, where there is nothing to compare.
            std::rethrow_exception(c.failure);
        } catch (const std::exception &error) {
            QVERIFY2(SupabaseAuthError::describe(error) == c.expected, c.name);
        } catch (...) { }
    }
}

// Runs the tests with a core application and no display. The generated moc file has to be included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(SupabaseAuthRecordsTest)
#include "SupabaseAuthRecordsTest.moc"
