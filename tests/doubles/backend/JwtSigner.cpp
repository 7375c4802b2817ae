/*
 * Builds compact ES256 tokens with OpenSSL and publishes the matching public key. The constructor
 * makes one key pair and one random id; `sign` and `keySet` both read them, so a verifier can pair
 * a token's kid with the published key. Failures in OpenSSL surface as std::runtime_error.
 */
#include "JwtSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace {

// URL-safe and without padding: 32 bytes become 43 characters, 64 become 86.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A P-256 coordinate or signature half as the 32 big-endian bytes JOSE writes.
QByteArray fixedWidth(const BIGNUM *number)
{
    // Zeros fill the front, so a number that needs only 31 bytes still takes 32 and the halves
    // keep their fixed positions.
    QByteArray bytes(32, '\0');
    if (BN_bn2binpad(number, reinterpret_cast<unsigned char *>(bytes.data()), 32) != 32)
        throw std::runtime_error("JwtSigner: a number does not fit 32 bytes");
    return bytes;
}

QByteArray coordinate(EVP_PKEY *key, const char *name)
{
    // Starting from null makes OpenSSL allocate the number, which this function then owns and
    // frees.
    BIGNUM *number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        throw std::runtime_error("JwtSigner: cannot read the public key");
    const QByteArray bytes = fixedWidth(number);
    BN_free(number);
    return bytes;
}

} // namespace

// EVP_PKEY_free accepts null, so this also cleans up when key generation fails and the constructor
// throws.
struct JwtSigner::Key {
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

JwtSigner::JwtSigner()
    : m_key(std::make_unique<Key>())
    , m_keyID(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_key->pkey = EVP_EC_gen("P-256");
    if (!m_key->pkey)
        throw std::runtime_error("JwtSigner: cannot make a P-256 key");
}

// Defaulted here because the unique_ptr can only delete `Key` where its definition is visible.
JwtSigner::~JwtSigner() = default;

QString JwtSigner::sign(const QJsonObject &claims) const
{
    const QJsonObject header {{QStringLiteral("alg"), QStringLiteral("ES256")}, {QStringLiteral("kid"), m_keyID},
        {QStringLiteral("typ"), QStringLiteral("JWT")}};
    // The signature covers exactly these bytes, so the same string is reused in the result.
    const QByteArray input = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));

    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray der;
    const auto *data = reinterpret_cast<const unsigned char *>(input.constData());
    // With no buffer, this first EVP_DigestSign only reports the largest possible size.
    bool signedOk = context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key->pkey) == 1
        && EVP_DigestSign(context, nullptr, &length, data, size_t(input.size())) == 1;
    if (signedOk) {
        der.resize(qsizetype(length));
        signedOk = EVP_DigestSign(
                       context, reinterpret_cast<unsigned char *>(der.data()), &length, data, size_t(input.size()))
            == 1;
        // DER signatures vary in length, so the buffer shrinks to what was really written.
        der.resize(qsizetype(length));
    }
    EVP_MD_CTX_free(context);
    if (!signedOk)
        throw std::runtime_error("JwtSigner: signing failed");

    // OpenSSL writes the signature as DER; JOSE wants r and s side by side.
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    ECDSA_SIG *signature = d2i_ECDSA_SIG(nullptr, &cursor, long(der.size()));
    if (!signature)
        throw std::runtime_error("JwtSigner: unreadable signature");
    // r and s still belong to `signature`; they are copied out, 64 bytes in all, before it is
    // freed.
    const QByteArray raw = fixedWidth(ECDSA_SIG_get0_r(signature)) + fixedWidth(ECDSA_SIG_get0_s(signature));
    ECDSA_SIG_free(signature);
    return QString::fromLatin1(input + '.' + base64Url(raw));
}

QJsonObject JwtSigner::keySet() const
{
    const QJsonObject key {
        {QStringLiteral("kty"), QStringLiteral("EC")},
        {QStringLiteral("crv"), QStringLiteral("P-256")},
        {QStringLiteral("x"), QString::fromLatin1(base64Url(coordinate(m_key->pkey, OSSL_PKEY_PARAM_EC_PUB_X)))},
        {QStringLiteral("y"), QString::fromLatin1(base64Url(coordinate(m_key->pkey, OSSL_PKEY_PARAM_EC_PUB_Y)))},
        {QStringLiteral("kid"), m_keyID},
        {QStringLiteral("alg"), QStringLiteral("ES256")},
        {QStringLiteral("use"), QStringLiteral("sig")},
        {QStringLiteral("key_ops"), QJsonArray {QStringLiteral("verify")}},
    };
    return QJsonObject {{QStringLiteral("keys"), QJsonArray {key}}};
}
