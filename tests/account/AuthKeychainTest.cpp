// The session item on the real Secret Service of the test session bus.

#include "account/AuthKeychain.h"

#include <QTest>

#include <libsecret/secret.h>

namespace {
int itemCount(const char *service, const char *account)
{
    GError *error = nullptr;
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(service));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(account));
    GList *items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    if (error)
        g_error_free(error);
    return count;
}
} // namespace

class AuthKeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AuthKeychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test")).remove(); }

    void defaultAttributes()
    {
        QCOMPARE(
            QString::fromLatin1(AuthKeychain::defaultService), QStringLiteral("com.drelmov.quenlith.supabase-auth"));
        QCOMPARE(QString::fromLatin1(AuthKeychain::defaultAccount), QStringLiteral("session"));
    }

    void missingItem()
    {
        AuthKeychain keychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test"));
        QVERIFY(!keychain.load());
        keychain.remove(); // a missing item is no failure
    }

    void saveAddsThenUpdatesInPlace()
    {
        AuthKeychain keychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test"));
        const QByteArray first = R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5,"user":{"id":"u"}})";
        keychain.save(first);
        QCOMPARE(keychain.load(), std::optional(first));
        const QByteArray second = "{\"value\":\"n\xc3\xa9w\"}";
        keychain.save(second);
        QCOMPARE(keychain.load(), std::optional(second));
        QCOMPARE(itemCount("quenlith.test", "keychain-test"), 1);
        keychain.remove();
        QVERIFY(!keychain.load());
        QCOMPARE(itemCount("quenlith.test", "keychain-test"), 0);
    }

    void findsAnItemWrittenByAnotherTool()
    {
        // As `secret-tool store service quenlith.test account keychain-test` writes it: no schema name.
        GError *error = nullptr;
        static const SecretSchema plain = {"org.freedesktop.Secret.Generic", SECRET_SCHEMA_DONT_MATCH_NAME,
            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        QVERIFY(secret_password_store_sync(&plain, SECRET_COLLECTION_DEFAULT, "seeded", "seeded-data", nullptr, &error,
            "service", "quenlith.test", "account", "keychain-test", nullptr));
        AuthKeychain keychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test"));
        QCOMPARE(keychain.load(), std::optional(QByteArray("seeded-data")));
        keychain.save("replaced");
        QCOMPARE(itemCount("quenlith.test", "keychain-test"), 1);
        QCOMPARE(keychain.load(), std::optional(QByteArray("replaced")));
        keychain.remove();
    }

    void errorCarriesTheLibraryCode()
    {
        const AuthKeychain::KeychainError error(2);
        QCOMPARE(error.status, 2);
        QVERIFY(QByteArray(error.what()).contains("2"));
    }
};

QTEST_GUILESS_MAIN(AuthKeychainTest)
#include "AuthKeychainTest.moc"
