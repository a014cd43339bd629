/*
 * Runs AES-256-GCM incrementally over data fed in pieces. Encrypting and Decrypting check the
 * sizes and build a TContext that initialises the cipher and feeds the AAD. For decryption they
 * also set the expected tag before any ciphertext. Update then transforms the pieces in order.
 * FinishEncryption returns the tag, and FinishDecryption answers whether the tag verified.
 * Failures raise EVarnelError with a message built from the stream's name and the step.
 */
#include "crypto/TAesGcmStream.h"

#include "crypto/OpenSSLApi.h"
#include "crypto/OpenSSLHolders.h"
#include "platform/Error.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

using TInitFunction = int (*)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*,
                              const unsigned char*);
using TUpdateFunction = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// EVP takes the key and IV lengths from the cipher, not from the buffers: a
// shorter buffer would be read past its end.
void CheckSizes(const TBytes& AKey, const TBytes& AIV) {
    if (AKey.size() != TAesGcmStream::KeySize)
        throw EVarnelError("Invalid data encryption key length.");
    if (AIV.size() != TAesGcmStream::IVSize)
        throw EVarnelError("Invalid AES-GCM IV length.");
}

} // namespace

// Holds the EVP context, the direction chosen once at construction, and the name that prefixes
// every error message.
struct TAesGcmStream::TContext {
    TCipherCtxPtr Cipher;
    bool Encrypting;
    std::string Name;

    TContext(bool AEncrypting, std::string_view AName, const TBytes& AKey, const TBytes& AIV,
             const TBytes& AAAD)
        : Cipher(EVP_CIPHER_CTX_new()), Encrypting(AEncrypting), Name(AName) {
        if (!Cipher)
            RaiseOpenSSLError(Step("Init"));
        const TInitFunction Init = Encrypting ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
        if (Init(Cipher.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), AIV.data()) != 1)
            RaiseOpenSSLError(Step("Init"));
        int Written = 0;
        // AAD longer than INT_MAX is refused rather than fed in parts, unlike the data passed to
        // Update.
        if (!AAAD.empty() &&
            (AAAD.size() > INT_MAX || UpdateFunction()(Cipher.get(), nullptr, &Written, AAAD.data(),
                                                       static_cast<int>(AAAD.size())) != 1))
            RaiseOpenSSLError(Step("AAD"));
    }

    TUpdateFunction UpdateFunction() const {
        return Encrypting ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    }

    // "<name> Encrypt <step>" or "<name> Decrypt <step>".
    std::string Step(std::string_view AStep) const {
        return Name + (Encrypting ? " Encrypt " : " Decrypt ") + std::string(AStep);
    }
};

// Takes ownership of a context already initialised by Encrypting or Decrypting.
TAesGcmStream::TAesGcmStream(std::unique_ptr<TContext> AContext) : FContext(std::move(AContext)) {}

// Defined here, after TContext is complete, because destroying and move-assigning the unique_ptr
// needs the complete type.
TAesGcmStream::~TAesGcmStream() = default;
TAesGcmStream::TAesGcmStream(TAesGcmStream&&) noexcept = default;
TAesGcmStream& TAesGcmStream::operator=(TAesGcmStream&&) noexcept = default;

TAesGcmStream TAesGcmStream::Encrypting(const TBytes& AKey, const TBytes& AIV, const TBytes& AAAD,
                                        std::string_view AName) {
    CheckSizes(AKey, AIV);
    return TAesGcmStream(std::make_unique<TContext>(true, AName, AKey, AIV, AAAD));
}

TAesGcmStream TAesGcmStream::Decrypting(const TBytes& AKey, const TBytes& AIV, const TBytes& AAAD,
                                        std::span<const std::uint8_t> ATag,
                                        std::string_view AName) {
    CheckSizes(AKey, AIV);
    // The context is built before the tag check so that the cipher is initialised when the tag is
    // set.
    auto Context = std::make_unique<TContext>(false, AName, AKey, AIV, AAAD);
    // The expected tag is set before any ciphertext is processed.
    if (ATag.size() != TagSize ||
        EVP_CIPHER_CTX_ctrl(Context->Cipher.get(), EVP_CTRL_GCM_SET_TAG, TagSize,
                            const_cast<std::uint8_t*>(ATag.data())) != 1)
        RaiseOpenSSLError(std::string(AName) + " Set Tag");
    return TAesGcmStream(std::move(Context));
}

// EVP counts in int: pieces beyond INT_MAX are fed in parts.
void TAesGcmStream::Update(std::span<const std::uint8_t> AIn, std::uint8_t* AOut) {
    // Example: a 3 GiB piece goes as three 1 GiB calls. AOut must have room for AIn.size() bytes,
    // which are written at the same offsets.
    constexpr std::size_t MaxPart = std::size_t(1) << 30;
    for (std::size_t Done = 0; Done < AIn.size();) {
        int Part = static_cast<int>(std::min(MaxPart, AIn.size() - Done));
        int Written = 0;
        // GCM writes exactly as many bytes as it reads, so any other Written count is treated as a
        // failure.
        if (FContext->UpdateFunction()(FContext->Cipher.get(), AOut + Done, &Written,
                                       AIn.data() + Done, Part) != 1 ||
            Written != Part)
            RaiseOpenSSLError(FContext->Step("Update"));
        Done += static_cast<std::size_t>(Part);
    }
}

TBytes TAesGcmStream::FinishEncryption() {
    // GCM is a stream mode: Final writes nothing.
    std::uint8_t Rest[EVP_MAX_BLOCK_LENGTH];
    int Written = 0;
    if (EVP_EncryptFinal_ex(FContext->Cipher.get(), Rest, &Written) != 1 || Written != 0)
        RaiseOpenSSLError(FContext->Step("Final"));
    TBytes Tag(TagSize);
    // The tag can be read only after Final has completed.
    if (EVP_CIPHER_CTX_ctrl(FContext->Cipher.get(), EVP_CTRL_GCM_GET_TAG, TagSize, Tag.data()) != 1)
        RaiseOpenSSLError(FContext->Name + " Get Tag");
    return Tag;
}

bool TAesGcmStream::FinishDecryption() {
    std::uint8_t Rest[EVP_MAX_BLOCK_LENGTH];
    int Written = 0;
    // A value other than 1 means the tag did not match the ciphertext and AAD, so the plaintext
    // already written by Update is unauthenticated.
    const bool Authentic = EVP_DecryptFinal_ex(FContext->Cipher.get(), Rest, &Written) == 1;
    ERR_clear_error(); // a rejected tag is an answer, not an error to report later
    return Authentic;
}
