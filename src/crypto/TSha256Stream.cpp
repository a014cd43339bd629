/*
 * Wraps one OpenSSL SHA-256 digest context behind a pointer to a private struct, so the header
 * needs no OpenSSL types. The constructor starts the digest, Update may be called any number of
 * times, and Final or FinalBase64 ends it; each OpenSSL failure raises.
 */
#include "crypto/TSha256Stream.h"

#include "crypto/Base64.h"
#include "crypto/OpenSSLApi.h"
#include "crypto/OpenSSLHolders.h"

struct TSha256Stream::TContext {
    TMdCtxPtr Digest{EVP_MD_CTX_new()};
};

TSha256Stream::TSha256Stream() : FContext(std::make_unique<TContext>()) {
    if (!FContext->Digest || EVP_DigestInit_ex(FContext->Digest.get(), EVP_sha256(), nullptr) != 1)
        RaiseOpenSSLError("SHA-256 failed");
}

TSha256Stream::~TSha256Stream() = default;
TSha256Stream::TSha256Stream(TSha256Stream&&) noexcept = default;
TSha256Stream& TSha256Stream::operator=(TSha256Stream&&) noexcept = default;

void TSha256Stream::Update(const std::uint8_t* AData, std::size_t ASize) {
    if (EVP_DigestUpdate(FContext->Digest.get(), AData, ASize) != 1)
        RaiseOpenSSLError("SHA-256 failed");
}

TBytes TSha256Stream::Final() {
    // Room for the largest digest OpenSSL can return; it is cut to the written length, 32 for
    // SHA-256.
    TBytes Digest(EVP_MAX_MD_SIZE);
    unsigned int Length = 0;
    if (EVP_DigestFinal_ex(FContext->Digest.get(), Digest.data(), &Length) != 1)
        RaiseOpenSSLError("SHA-256 failed");
    Digest.resize(Length);
    return Digest;
}

std::string TSha256Stream::FinalBase64() {
    return BytesToBase64(Final());
}
