/*
 * Overwrites buffers and strings with OPENSSL_cleanse, which the optimiser may not drop as a dead
 * store.
 */
#include "platform/Bytes.h"

#include <openssl/crypto.h>

void SecureWipe(TBytes& ABytes) {
    if (!ABytes.empty())
        OPENSSL_cleanse(ABytes.data(), ABytes.size());
}

void SecureWipe(std::string& AText) {
    AText.resize(AText.capacity());
    OPENSSL_cleanse(AText.data(), AText.size());
    AText.clear();
}
