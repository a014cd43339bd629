/*
 * Thin wrapper over OpenSSL's PKCS5_PBKDF2_HMAC with SHA-256, returning the derived key in a
 * TSecretBytes.
 */
#include "crypto/Pbkdf2.h"

#include "platform/Error.h"

#include <openssl/evp.h>

TSecretBytes Pbkdf2HmacSha256(std::string_view APassword, const TBytes& ASalt,
                              std::int32_t AIterations, std::size_t ALength) {
    // The output buffer is sized to ALength up front, and OpenSSL fills all of it.
    TSecretBytes Key{TBytes(ALength)};
    if (PKCS5_PBKDF2_HMAC(APassword.data(), static_cast<int>(APassword.size()), ASalt.data(),
                          static_cast<int>(ASalt.size()), AIterations, EVP_sha256(),
                          static_cast<int>(Key.get().size()), Key.get().data()) != 1)
        throw EVarnelError("Password key derivation failed.");
    return Key;
}
