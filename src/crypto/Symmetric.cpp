/*
 * Implements the whole-message AES-256-GCM and RFC 3394 key-wrap calls on OpenSSL's EVP interface.
 * Each public function empties its outputs, then rejects wrong lengths and inputs beyond int range
 * without touching OpenSSL. After that it runs a Run* helper under a TErrorQueueMark, and
 * UpdateAndFinal performs the single update plus final step shared by all four. On failure, Fail
 * wipes and empties the outputs, and the mark pops the errors the call queued.
 */
#include "crypto/Symmetric.h"

#include "crypto/OpenSSLHolders.h"

#include <climits>
#include <openssl/err.h>

namespace {

constexpr std::size_t AESKeySize = 32;
constexpr std::size_t GCMIVSize = 12;
constexpr std::size_t GCMTagSize = 16;
constexpr std::size_t WrapBlockSize = 8;

// Drops the errors a failed call queued, keeping those queued before it.
class TErrorQueueMark {
public:
    TErrorQueueMark() { ERR_set_mark(); }
    TErrorQueueMark(const TErrorQueueMark&) = delete;
    TErrorQueueMark& operator=(const TErrorQueueMark&) = delete;
    // On success, only the mark is removed, so this call's errors merge into the existing queue.
    // On failure, everything queued after the mark is discarded. Without a Finish call the flag
    // stays false, so the errors are popped.
    ~TErrorQueueMark() {
        if (FSucceeded)
            ERR_clear_last_mark();
        else
            ERR_pop_to_mark();
    }
    // Passes the result through so that it can sit inside the caller's if condition.
    [[nodiscard]] bool Finish(bool ASucceeded) {
        FSucceeded = ASucceeded;
        return ASucceeded;
    }

private:
    bool FSucceeded = false;
};

// OpenSSL counts update lengths in a signed int.
bool FitsInt(const TBytes& AData) {
    return AData.size() <= static_cast<std::size_t>(INT_MAX);
}

int IntSize(const TBytes& AData) {
    return static_cast<int>(AData.size());
}

// Empties outputs of a failed call; they may hold key material or plaintext.
bool Fail(TBytes& AOutput) {
    // SecureWipe runs before clear, because clear keeps the capacity and the old bytes in it.
    SecureWipe(AOutput);
    AOutput.clear();
    return false;
}

bool Fail(TBytes& AFirst, TBytes& ASecond) {
    Fail(AFirst);
    return Fail(ASecond);
}

// Runs one update over AInput and the final step into AOutput, which ends up
// holding exactly the bytes both wrote. The buffer gets a block of headroom as
// OpenSSL assumes, though GCM and key wrap never use it.
[[nodiscard]] bool UpdateAndFinal(EVP_CIPHER_CTX* ACtx, bool AEncrypt, const TBytes& AInput,
                                  TBytes& AOutput) {
    // Example: 32 bytes of key data get a 64-byte buffer (32 + EVP_MAX_BLOCK_LENGTH of 32).
    // Wrapping writes 40 bytes, and the resize trims the buffer to that.
    AOutput.assign(AInput.size() + EVP_MAX_BLOCK_LENGTH, 0);
    int Written = 0;
    // Empty input skips the update, so GCM over an empty plaintext produces only a tag from Final.
    if (!AInput.empty()) {
        int Ok =
            AEncrypt
                ? EVP_EncryptUpdate(ACtx, AOutput.data(), &Written, AInput.data(), IntSize(AInput))
                : EVP_DecryptUpdate(ACtx, AOutput.data(), &Written, AInput.data(), IntSize(AInput));
        if (Ok != 1)
            return false;
    }
    int TailWritten = 0;
    int Ok = AEncrypt ? EVP_EncryptFinal_ex(ACtx, AOutput.data() + Written, &TailWritten)
                      : EVP_DecryptFinal_ex(ACtx, AOutput.data() + Written, &TailWritten);
    // For GCM decryption a tag mismatch shows here. Bytes already written by the update stay in
    // AOutput for the caller to wipe.
    if (Ok <= 0)
        return false;
    AOutput.resize(static_cast<std::size_t>(Written) + TailWritten);
    return true;
}

[[nodiscard]] bool PassAAD(EVP_CIPHER_CTX* ACtx, bool AEncrypt, const TBytes& AAAD) {
    // Empty AAD skips the call, since GCM treats no AAD and zero-length AAD alike.
    if (AAAD.empty())
        return true;
    int Ignored = 0;
    return (AEncrypt ? EVP_EncryptUpdate(ACtx, nullptr, &Ignored, AAAD.data(), IntSize(AAAD))
                     : EVP_DecryptUpdate(ACtx, nullptr, &Ignored, AAAD.data(), IntSize(AAAD))) == 1;
}

[[nodiscard]] bool RunGCMEncrypt(const TBytes& APlaintext, const TBytes& AKey, const TBytes& AIV,
                                 const TBytes& AAAD, TBytes& ACiphertext, TBytes& ATag) {
    TCipherCtxPtr Ctx(EVP_CIPHER_CTX_new());
    if (!Ctx ||
        EVP_EncryptInit_ex(Ctx.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), AIV.data()) != 1 ||
        !PassAAD(Ctx.get(), true, AAAD))
        return false;
    if (!UpdateAndFinal(Ctx.get(), true, APlaintext, ACiphertext))
        return false;
    // The tag can be read only after Final, which UpdateAndFinal has already run.
    ATag.resize(GCMTagSize);
    return EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_GET_TAG, GCMTagSize, ATag.data()) == 1;
}

[[nodiscard]] bool RunGCMDecrypt(const TBytes& ACiphertext, const TBytes& AKey, const TBytes& AIV,
                                 const TBytes& AAAD, const TBytes& ATag, TBytes& APlaintext) {
    TCipherCtxPtr Ctx(EVP_CIPHER_CTX_new());
    // The expected tag is set before any ciphertext is processed.
    if (!Ctx ||
        EVP_DecryptInit_ex(Ctx.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), AIV.data()) != 1 ||
        !PassAAD(Ctx.get(), false, AAAD) ||
        EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_SET_TAG, GCMTagSize,
                            const_cast<std::uint8_t*>(ATag.data())) != 1)
        return false;
    // False here covers both OpenSSL failures and a tag that does not verify, and the caller
    // cannot tell them apart.
    return UpdateAndFinal(Ctx.get(), false, ACiphertext, APlaintext);
}

// One RFC 3394 pass. No IV is given, so the default A6A6A6A6A6A6A6A6 applies.
[[nodiscard]] bool RunKeyWrap(bool AWrap, const TBytes& AInput, const TBytes& AKEK,
                              TBytes& AOutput) {
    TCipherCtxPtr Ctx(EVP_CIPHER_CTX_new());
    if (!Ctx)
        return false;
    int Ok = AWrap
                 ? EVP_EncryptInit_ex(Ctx.get(), EVP_aes_256_wrap(), nullptr, AKEK.data(), nullptr)
                 : EVP_DecryptInit_ex(Ctx.get(), EVP_aes_256_wrap(), nullptr, AKEK.data(), nullptr);
    if (Ok != 1)
        return false;
    // OpenSSL gates wrap-mode ciphers in EVP behind this flag.
    EVP_CIPHER_CTX_set_flags(Ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    return UpdateAndFinal(Ctx.get(), AWrap, AInput, AOutput);
}

} // namespace

bool AES256GCMEncrypt(const TBytes& APlaintext, const TBytes& AKey, const TBytes& AIV,
                      const TBytes& AAAD, TBytes& ACiphertext, TBytes& ATag) {
    // Outputs are emptied before the length checks so that every false result, early or late,
    // leaves them empty.
    ACiphertext.clear();
    ATag.clear();
    if (AKey.size() != AESKeySize || AIV.size() != GCMIVSize || !FitsInt(APlaintext) ||
        !FitsInt(AAAD))
        return false;
    // The mark spans only the OpenSSL work, which starts after the cheap checks have passed.
    TErrorQueueMark Mark;
    if (!Mark.Finish(RunGCMEncrypt(APlaintext, AKey, AIV, AAAD, ACiphertext, ATag)))
        return Fail(ACiphertext, ATag);
    return true;
}

bool AES256GCMDecrypt(const TBytes& ACiphertext, const TBytes& AKey, const TBytes& AIV,
                      const TBytes& AAAD, const TBytes& ATag, TBytes& APlaintext) {
    APlaintext.clear();
    if (AKey.size() != AESKeySize || AIV.size() != GCMIVSize || ATag.size() != GCMTagSize ||
        !FitsInt(ACiphertext) || !FitsInt(AAAD))
        return false;
    TErrorQueueMark Mark;
    if (!Mark.Finish(RunGCMDecrypt(ACiphertext, AKey, AIV, AAAD, ATag, APlaintext)))
        return Fail(APlaintext);
    return true;
}

bool AES256KeyWrap(const TBytes& AKeyData, const TBytes& AKEK, TBytes& AWrapped) {
    AWrapped.clear();
    // Example: a 32-byte DEK passes and wraps to 40 bytes, while 0 or 20 bytes are refused before
    // OpenSSL is called.
    if (AKeyData.empty() || AKeyData.size() % WrapBlockSize != 0 || AKEK.size() != AESKeySize ||
        !FitsInt(AKeyData))
        return false;
    TErrorQueueMark Mark;
    if (!Mark.Finish(RunKeyWrap(true, AKeyData, AKEK, AWrapped)))
        return Fail(AWrapped);
    return true;
}

bool AES256KeyUnwrap(const TBytes& AWrapped, const TBytes& AKEK, TBytes& AKeyData) {
    AKeyData.clear();
    // The smallest accepted input is 16 bytes, one 8-byte integrity block plus one data block. For
    // example, 40 bytes unwrap to 32.
    if (AWrapped.size() < 2 * WrapBlockSize || AWrapped.size() % WrapBlockSize != 0 ||
        AKEK.size() != AESKeySize || !FitsInt(AWrapped))
        return false;
    TErrorQueueMark Mark;
    if (!Mark.Finish(RunKeyWrap(false, AWrapped, AKEK, AKeyData)))
        return Fail(AKeyData);
    return true;
}
