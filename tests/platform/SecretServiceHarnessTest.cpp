// Proves that libsecret reaches a real, unlocked Secret Service on the test session bus.

#include <QTest>

#include <libsecret/secret.h>

namespace {
// Store, lookup and clear must all use the same schema to find the same item; being static, it
// outlives each call.
const SecretSchema *harnessSchema()
{
    // With SECRET_SCHEMA_NONE the schema name is matched as well as the attributes. The null name
    // ends the attribute list.
    static const SecretSchema schema = {"app.quenlith.HarnessTest", SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}
} // namespace

class SecretServiceHarnessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesReadsAndClearsASecret();
};

void SecretServiceHarnessTest::storesReadsAndClearsASecret()
{
    GError *error = nullptr;
    // The attribute pairs are variadic and must end with nullptr. The bytes c3 a9 are é in UTF-8,
    // so the round trip covers non-ASCII text.
    const gboolean stored = secret_password_store_sync(harnessSchema(), SECRET_COLLECTION_DEFAULT, "harness item",
        "{\"value\":\"s3cr\xc3\xa9t\"}", nullptr, &error, "service", "app.quenlith.harness", "account", "session",
        nullptr);
    QVERIFY2(stored, error ? error->message : "store failed");

    gchar *read = secret_password_lookup_sync(
        harnessSchema(), nullptr, &error, "service", "app.quenlith.harness", "account", "session", nullptr);
    // Lookup returns null both on failure and when nothing matches, so the error is checked first.
    QVERIFY2(!error, error ? error->message : "");
    QVERIFY(read);
    QCOMPARE(QString::fromUtf8(read), QStringLiteral("{\"value\":\"s3cr\u00e9t\"}"));
    secret_password_free(read);

    QVERIFY(secret_password_clear_sync(
        harnessSchema(), nullptr, &error, "service", "app.quenlith.harness", "account", "session", nullptr));
    // Null is the expected result here; the check of error below tells a missing item from a
    // failed lookup.
    QVERIFY(!secret_password_lookup_sync(
        harnessSchema(), nullptr, &error, "service", "app.quenlith.harness", "account", "session", nullptr));
    QVERIFY(!error);
}

QTEST_GUILESS_MAIN(SecretServiceHarnessTest)
#include "SecretServiceHarnessTest.moc"
