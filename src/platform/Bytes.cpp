#include "platform/Bytes.h"

#include <openssl/crypto.h>

void SecureWipe(TBytes& ABytes) {
    if (!ABytes.empty())
        OPENSSL_cleanse(ABytes.data(), ABytes.size());
}

void SecureWipe(std::string& AText) {
    if (!AText.empty())
        OPENSSL_cleanse(AText.data(), AText.size());
}
