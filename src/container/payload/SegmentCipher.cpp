#include "container/payload/SegmentCipher.h"

#include "container/payload/TPayloadProcessor.h"
#include "crypto/OpenSSLApi.h"
#include "platform/Error.h"

#include <algorithm>
#include <climits>
#include <openssl/err.h>

namespace {

using TInitFunction = int (*)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*,
                              const unsigned char*);
using TUpdateFunction = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// EVP takes the key length from the cipher, not from the buffer: a shorter
// buffer would be read past its end.
void CheckKeySize(const TBytes& ADEK) {
    if (ADEK.size() != SegmentKeySize)
        throw EVarnelError("Invalid data encryption key length.");
}

TCipherCtxPtr StartSegment(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex,
                           TInitFunction AInit, const char* AStepName) {
    CheckKeySize(AKeys.DEK);
    TCipherCtxPtr Context(EVP_CIPHER_CTX_new());
    if (!Context)
        RaiseOpenSSLError(AStepName);
    TBytes IV = TPayloadProcessor::DeriveSegmentIV(AKeys.BaseIV, ASegmentIndex);
    if (AInit(Context.get(), EVP_aes_256_gcm(), nullptr, AKeys.DEK.data(), IV.data()) != 1)
        RaiseOpenSSLError(AStepName);
    return Context;
}

void AddAAD(EVP_CIPHER_CTX* AContext, const TBytes& AAAD, TUpdateFunction AUpdate,
            const char* AStepName) {
    if (AAAD.empty())
        return;
    int Written = 0;
    if (AAAD.size() > INT_MAX ||
        AUpdate(AContext, nullptr, &Written, AAAD.data(), static_cast<int>(AAAD.size())) != 1)
        RaiseOpenSSLError(AStepName);
}

// EVP counts in int: pieces beyond INT_MAX are fed in parts.
void UpdateInParts(EVP_CIPHER_CTX* AContext, std::span<const std::uint8_t> AIn, std::uint8_t* AOut,
                   TUpdateFunction AUpdate, const char* AStepName) {
    constexpr std::size_t MaxPart = std::size_t(1) << 30;
    for (std::size_t Done = 0; Done < AIn.size();) {
        int Part = static_cast<int>(std::min(MaxPart, AIn.size() - Done));
        int Written = 0;
        if (AUpdate(AContext, AOut + Done, &Written, AIn.data() + Done, Part) != 1 ||
            Written != Part)
            RaiseOpenSSLError(AStepName);
        Done += static_cast<std::size_t>(Part);
    }
}

} // namespace

TSegmentEncryptor::TSegmentEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex)
    : FContext(StartSegment(AKeys, ASegmentIndex, EVP_EncryptInit_ex, "Segment Encrypt Init")) {
    AddAAD(FContext.get(), AKeys.AAD, EVP_EncryptUpdate, "Segment Encrypt AAD");
}

void TSegmentEncryptor::Update(std::span<const std::uint8_t> APlain, std::uint8_t* AOut) {
    UpdateInParts(FContext.get(), APlain, AOut, EVP_EncryptUpdate, "Segment Encrypt Update");
}

TBytes TSegmentEncryptor::Finish() {
    // GCM is a stream mode: Final writes nothing.
    std::uint8_t Rest[EVP_MAX_BLOCK_LENGTH];
    int Written = 0;
    if (EVP_EncryptFinal_ex(FContext.get(), Rest, &Written) != 1 || Written != 0)
        RaiseOpenSSLError("Segment Encrypt Final");
    TBytes Tag(SegmentTagSize);
    if (EVP_CIPHER_CTX_ctrl(FContext.get(), EVP_CTRL_GCM_GET_TAG, SegmentTagSize, Tag.data()) != 1)
        RaiseOpenSSLError("Segment Get Tag");
    return Tag;
}

TSegmentDecryptor::TSegmentDecryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex,
                                     std::span<const std::uint8_t> ATag)
    : FContext(StartSegment(AKeys, ASegmentIndex, EVP_DecryptInit_ex, "Segment Decrypt Init")) {
    AddAAD(FContext.get(), AKeys.AAD, EVP_DecryptUpdate, "Segment Decrypt AAD");
    if (ATag.size() != SegmentTagSize ||
        EVP_CIPHER_CTX_ctrl(FContext.get(), EVP_CTRL_GCM_SET_TAG, SegmentTagSize,
                            const_cast<std::uint8_t*>(ATag.data())) != 1)
        RaiseOpenSSLError("Segment Set Tag");
}

void TSegmentDecryptor::Update(std::span<const std::uint8_t> ACipher, std::uint8_t* AOut) {
    UpdateInParts(FContext.get(), ACipher, AOut, EVP_DecryptUpdate, "Segment Decrypt Update");
}

bool TSegmentDecryptor::Finish() {
    std::uint8_t Rest[EVP_MAX_BLOCK_LENGTH];
    int Written = 0;
    bool Authentic = EVP_DecryptFinal_ex(FContext.get(), Rest, &Written) == 1;
    ERR_clear_error(); // a rejected tag is an answer, not an error to report later
    return Authentic;
}
