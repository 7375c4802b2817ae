// The session item on the real Secret Service of the test session bus.

#include "account/AuthKeychain.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <optional>
#include <thread>

#include <libsecret/secret.h>

namespace {
// Counts the matching items through libsecret directly, not through AuthKeychain, so that a
// duplicate which load() would not reveal still shows. A failed search gives an empty list and so
// counts as 0.
int itemCount(const char *service, const char *account)
{
    GError *error = nullptr;
    // The table has no destroy functions: it borrows the strings, which therefore must outlive the
    // search. The casts only satisfy the C signature.
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(service));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(account));
    // With no schema given, the two attributes alone decide the match. SECRET_SEARCH_ALL is needed
    // for the count: without it the search stops at one result and duplicates would go unnoticed.
    GList *items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    const int count = int(g_list_length(items));
    // Frees the list and drops the reference held on each item.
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
    // Runs before each test function and each data row, so an item left by an earlier failure does
    // not leak into the next. It relies on remove() accepting a missing item.
    void init() { AuthKeychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test")).remove(); }

    void defaultAttributes()
    {
        // The literals are pinned on purpose: with other attributes the program would no longer
        // find a session stored under these.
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
        // The bytes c3 a9 are one UTF-8 character, which shows that text outside ASCII comes back
        // byte for byte.
        const QByteArray second = "{\"value\":\"n\xc3\xa9w\"}";
        keychain.save(second);
        QCOMPARE(keychain.load(), std::optional(second));
        // One item after two saves means the second replaced the first instead of adding another
        // beside it.
        QCOMPARE(itemCount("quenlith.test", "keychain-test"), 1);
        keychain.remove();
        QVERIFY(!keychain.load());
        QCOMPARE(itemCount("quenlith.test", "keychain-test"), 0);
    }

    void findsAnItemWrittenByAnotherTool()
    {
        // As `secret-tool store service quenlith.test account keychain-test` writes it: no schema name.
        GError *error = nullptr;
        // The attribute list ends at the entry with a null name; the two before it are the same
        // names itemCount searches by.
        static const SecretSchema plain = {"org.freedesktop.Secret.Generic", SECRET_SCHEMA_DONT_MATCH_NAME,
            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        // The attributes follow as name and value pairs, and the closing nullptr ends the variable
        // argument list.
        QVERIFY(secret_password_store_sync(&plain, SECRET_COLLECTION_DEFAULT, "seeded", "seeded-data", nullptr, &error,
            "service", "quenlith.test", "account", "keychain-test", nullptr));
        AuthKeychain keychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test"));
        QCOMPARE(keychain.load(), std::optional(QByteArray("seeded-data")));
        // Saving over the foreign item has to take it over: a second item with the same attributes
        // would make the count 2.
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

    void lockedKeyringAsksToBeUnlocked_data();
    void lockedKeyringAsksToBeUnlocked();
};

namespace {
const QString login = QStringLiteral("/org/freedesktop/secrets/collection/login");

bool lockLogin()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"));
    // Lock takes a list of object paths. A reply only shows that the call was answered, so the
    // test asks loginLocked() afterwards whether the collection really is locked.
    const QDBusMessage reply
        = service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath> {QDBusObjectPath(login)}));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool loginLocked()
{
    QDBusInterface collection(
        QStringLiteral("org.freedesktop.secrets"), login, QStringLiteral("org.freedesktop.Secret.Collection"));
    // A property that cannot be read gives an invalid variant, which toBool() turns into false,
    // the same as unlocked.
    return collection.property("Locked").toBool();
}

// The keyring's own prompt, a window of its own on the test display: answered as its user would,
// with the keyboard (the password and Return, or Escape). When it cannot be answered, the prompt
// is closed, which the keyring takes as a dismissal: nothing waits for it for ever.
bool answerPrompt(bool unlock)
{
    // True only if the tool ended within 20 seconds with exit code 0. The output is filled in
    // either way, so callers look at the result first.
    const auto xdotool = [](const QStringList &arguments, QString *output = nullptr) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        const bool done = process.waitForFinished(20000) && process.exitCode() == 0;
        if (output)
            *output = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
        return done;
    };
    QString windows;
    // --sync makes the search wait for the prompt's window to appear; the 20 second limit above
    // bounds that wait.
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--class"), QStringLiteral("gcr-prompter")},
            &windows))
        return false;
    // The search prints one window id per line; the first is used.
    const QString window = windows.split(QLatin1Char('\n')).first();
    // The steps run in order and stop at the first failure: focus the window, type the password
    // only when unlocking, then press the key. For a dismissal the typing is skipped and Escape
    // follows the focus at once.
    const bool answered = xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window})
        && (!unlock
            || xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                qEnvironmentVariable("QUENLITH_TEST_KEYRING_PASSWORD")}))
        && xdotool({QStringLiteral("key"), unlock ? QStringLiteral("Return") : QStringLiteral("Escape")});
    if (!answered) {
        QString pid;
        // The check for a number above 0 matters: text that is no number converts to 0, and kill()
        // with 0 would signal the test's own process group.
        if (xdotool({QStringLiteral("getwindowpid"), window}, &pid) && pid.toLongLong() > 0)
            ::kill(pid_t(pid.toLongLong()), SIGTERM);
    }
    return answered;
}
} // namespace

void AuthKeychainTest::lockedKeyringAsksToBeUnlocked_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("unlock");
    QTest::newRow("save, unlocked") << QStringLiteral("save") << true;
    QTest::newRow("load, unlocked") << QStringLiteral("load") << true;
    QTest::newRow("save, prompt dismissed") << QStringLiteral("save") << false;
    QTest::newRow("load, prompt dismissed") << QStringLiteral("load") << false;
}

// Both the writing of a new sign-in and the reading of the stored one open a locked keyring
// through its prompt; one that stays locked is a failure of its own, not a missing item.
void AuthKeychainTest::lockedKeyringAsksToBeUnlocked()
{
    QFETCH(QString, use);
    QFETCH(bool, unlock);
    // Skips before anything is locked: without a display or the password, nobody could answer the
    // prompt and open the keyring again.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("QUENLITH_TEST_KEYRING_PASSWORD"))
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    AuthKeychain keychain(QStringLiteral("quenlith.test"), QStringLiteral("keychain-test"));
    // The item to be read is stored while the collection is still open; once it is locked, this
    // save would itself raise the prompt.
    if (use == u"load")
        keychain.save(QByteArrayLiteral("stored"));
    QVERIFY(lockLogin());
    QVERIFY(loginLocked());
    // Runs on every way out from here, including the return inside a failed QVERIFY. The save
    // needs its own thread because it blocks until the prompt is answered by this one.
    auto reopen = qScopeGuard([&keychain] {
        // The tests after this one find the keyring as the services left it: open, as its user
        // opens it when the program asks.
        if (!loginLocked())
            return;
        std::thread asking([&keychain] {
            try {
                keychain.save(QByteArrayLiteral("reopened")); // asks to unlock the collection
            } catch (const AuthKeychain::KeychainError &) { }
        });
        answerPrompt(true);
        asking.join();
    });

    // Written by the thread below and read only after join(), so they need no lock.
    std::optional<QByteArray> loaded;
    std::optional<qint32> failure;
    std::thread user([&] {
        try {
            if (use == u"save")
                keychain.save(QByteArrayLiteral("new"));
            else
                loaded = keychain.load();
        } catch (const AuthKeychain::KeychainError &error) {
            failure = error.status;
        }
    });
    // The result is kept and checked only after join(): a failed QVERIFY returns at once, and
    // destroying a thread that is still joinable ends the program.
    const bool answered = answerPrompt(unlock);
    user.join();
    QVERIFY2(answered, "the keyring's prompt showed");
    if (unlock) {
        QVERIFY(!failure);
        QVERIFY(!loginLocked());
        // The save row finds its new bytes, the load row those stored before the lock.
        QCOMPARE(
            keychain.load(), std::optional(use == u"save" ? QByteArrayLiteral("new") : QByteArrayLiteral("stored")));
    } else {
        // Dismissing the prompt has to give exactly this status, and the collection stays locked
        // until the guard opens it again.
        QCOMPARE(failure, std::optional(AuthKeychain::lockedStatus));
        QVERIFY(loginLocked());
    }
}

QTEST_GUILESS_MAIN(AuthKeychainTest)
#include "AuthKeychainTest.moc"
