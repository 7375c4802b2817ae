#include "account/AuthKeychain.h"

#include "platform/core/PlatformLogging.h"

#include <libsecret/secret.h>

#include <memory>

namespace {

// Matching by the two attributes only (not by schema name), so an item written by another tool
// for the same service and account is the same item.
const SecretSchema *sessionSchema()
{
    static const SecretSchema schema = {"com.drelmov.quenlith.supabase-auth", SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// One line for the log per failure: what failed and the library's words, which name the service
// or the collection, never the secret.
[[noreturn]] void fail(const char *what, GError *error)
{
    const qint32 code = error ? error->code : -1;
    qCWarning(lcPlatform).noquote() << QStringLiteral("keychain: %1 the sign-in failed: %2 (%3)")
                                           .arg(QLatin1String(what),
                                               error ? QString::fromUtf8(error->message) : QStringLiteral("no reason"))
                                           .arg(code);
    if (error)
        g_error_free(error);
    throw AuthKeychain::KeychainError(code);
}

[[noreturn]] void failLocked(const char *what)
{
    qCWarning(lcPlatform).noquote()
        << QStringLiteral("keychain: %1 the sign-in failed: the keyring stayed locked").arg(QLatin1String(what));
    throw AuthKeychain::KeychainError(AuthKeychain::lockedStatus);
}

struct AttributesDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};

// The items with @p service and @p account, searched with @p flags; a failure of the search ends
// the operation @p what.
GList *searchItems(QByteArray &service, QByteArray &account, SecretSearchFlags flags, const char *what)
{
    std::unique_ptr<GHashTable, AttributesDeleter> attributes(
        g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, nullptr));
    g_hash_table_insert(attributes.get(), const_cast<char *>("service"), service.data());
    g_hash_table_insert(attributes.get(), const_cast<char *>("account"), account.data());
    GError *error = nullptr;
    GList *items = secret_service_search_sync(nullptr, sessionSchema(), attributes.get(), flags, nullptr, &error);
    if (error) {
        g_list_free_full(items, g_object_unref);
        fail(what, error);
    }
    return items;
}

// Unlocks @p objects (a collection or items) through the service's prompt; false when they stay
// locked because the prompt was dismissed. Takes none of them over.
bool unlock(GList *objects, const char *what)
{
    GError *error = nullptr;
    GList *unlocked = nullptr;
    secret_service_unlock_sync(nullptr, objects, nullptr, &unlocked, &error);
    const bool done = g_list_length(unlocked) == g_list_length(objects);
    g_list_free_full(unlocked, g_object_unref);
    if (error)
        fail(what, error);
    return done;
}

// The default collection, where a new item goes, unlocked first when it is locked.
void unlockDefaultCollection(const char *what)
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        fail(what, error);
    SecretCollection *collection
        = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (error)
        fail(what, error);
    if (!collection)
        return; // none yet: the service makes one as it stores the item
    const bool locked = secret_collection_get_locked(collection);
    GList *objects = g_list_append(nullptr, collection);
    bool unlocked = true;
    try {
        unlocked = !locked || unlock(objects, what);
    } catch (...) {
        g_list_free(objects);
        g_object_unref(collection);
        throw;
    }
    g_list_free(objects);
    g_object_unref(collection);
    if (!unlocked)
        failLocked(what);
}

} // namespace

AuthKeychain::KeychainError::KeychainError(qint32 code)
    : status(code)
    , m_what(QByteArrayLiteral("The operation couldn\xe2\x80\x99t be completed. (AuthKeychain.KeychainError status ")
          + QByteArray::number(code) + ".)")
{ }

AuthKeychain::AuthKeychain(QString service, QString account)
    : m_service(service.toUtf8())
    , m_account(account.toUtf8())
{ }

void AuthKeychain::save(const QByteArray &data)
{
    // Update every item that matches, as the store of one item per service and account; add one
    // only when there is none.
    GList *items = searchItems(
        m_service, m_account, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), "saving");
    GError *error = nullptr;
    SecretValue *value = secret_value_new(data.constData(), data.size(), "text/plain");
    if (items) {
        for (GList *node = items; node; node = node->next) {
            auto *item = static_cast<SecretItem *>(node->data);
            if (!error && !secret_item_set_secret_sync(item, value, nullptr, &error) && !error)
                error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "set secret failed");
        }
        g_list_free_full(items, g_object_unref);
        secret_value_unref(value);
        if (error)
            fail("saving", error);
        return;
    }

    unlockDefaultCollection("saving");
    const gboolean stored
        = secret_password_store_binary_sync(sessionSchema(), SECRET_COLLECTION_DEFAULT, "Quenlith sign-in", value,
            nullptr, &error, "service", m_service.constData(), "account", m_account.constData(), nullptr);
    secret_value_unref(value);
    if (!stored || error)
        fail("saving", error);
}

std::optional<QByteArray> AuthKeychain::load()
{
    // A locked item is unlocked through the service's prompt, and its secret loaded with it; a
    // plain lookup would take a locked keyring for a missing item.
    GList *items = searchItems(m_service, m_account,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), "reading");
    if (!items)
        return std::nullopt;
    auto *item = static_cast<SecretItem *>(items->data);
    const bool locked = secret_item_get_locked(item);
    SecretValue *value = locked ? nullptr : secret_item_get_secret(item);
    g_list_free_full(items, g_object_unref);
    if (locked)
        failLocked("reading");
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    std::optional<QByteArray> data;
    if (bytes)
        data = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
    return data;
}

void AuthKeychain::remove()
{
    GError *error = nullptr;
    // FALSE without an error means there was nothing to delete, which is fine.
    secret_password_clear_sync(
        sessionSchema(), nullptr, &error, "service", m_service.constData(), "account", m_account.constData(), nullptr);
    if (error)
        fail("deleting", error);
}
