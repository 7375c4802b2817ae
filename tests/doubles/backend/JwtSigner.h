#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

/**
 * @brief Signs JSON Web Tokens with a P-256 key of its own (ES256), as the backend's auth server
 * signs its users' access tokens, and publishes the public half as a JSON Web Key Set.
 *
 * Each signer makes a fresh key when it is built; nothing is stored. A plain object with no thread
 * affinity; not safe for concurrent use.
 */
class JwtSigner
{
public:
    JwtSigner();
    ~JwtSigner();
    JwtSigner(const JwtSigner &) = delete;
    JwtSigner &operator=(const JwtSigner &) = delete;

    /** @brief The key's id, the "kid" of every token's header and of the key set's one key. */
    [[nodiscard]] const QString &keyID() const { return m_keyID; }

    /** @brief "header.payload.signature" for @p claims, with {"alg": "ES256", "kid", "typ": "JWT"}. */
    [[nodiscard]] QString sign(const QJsonObject &claims) const;

    /** @brief {"keys": [the public key as an EC JWK with "kid", "alg", "use" and "key_ops"]}. */
    [[nodiscard]] QJsonObject keySet() const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_keyID;
};
