#pragma once

#include "platform/Bytes.h"

#include <cstdint>
#include <functional>
#include <string>

// Known-answer checks of the container format's building blocks. Each report
// line goes to the caller's log procedure without a time stamp; the desktop
// tab and the command line add their own.
using TLogLineProc = std::function<void(const std::string& ALine)>;

// The operations the run exercises. The payload processor lives above this
// layer, so its two routines are handed in; the rest default to the real
// primitives and can be replaced to show how a fault is reported.
struct TValidationOperations {
    std::function<TBytes(const void* AData, std::int64_t ALength)> CalculateSHA256;
    std::function<TBytes(const TBytes& AMasterIV, std::int32_t ASegmentIndex)> DeriveSegmentIV;

    std::function<TBytes(const TBytes& AKey, const TBytes& AData)> HMAC_SHA256;
    std::function<TBytes(const TBytes& AMasterDEK, const TBytes& AMasterIV,
                         std::int32_t ASegmentIndex)>
        DeriveSegmentKey;
    std::function<bool(const TBytes& AKeyData, const TBytes& AKEK, TBytes& AWrapped)> KeyWrap;
    std::function<bool(const TBytes& AWrapped, const TBytes& AKEK, TBytes& AKeyData)> KeyUnwrap;
    std::function<bool(const TBytes& APlaintext, const TBytes& AKey, const TBytes& AIV,
                       const TBytes& AAAD, TBytes& ACiphertext, TBytes& ATag)>
        GCMEncrypt;
    std::function<bool(const TBytes& ACiphertext, const TBytes& AKey, const TBytes& AIV,
                       const TBytes& AAAD, const TBytes& ATag, TBytes& APlaintext)>
        GCMDecrypt;

    TValidationOperations();
};

// Logs "<name>: ok", or "<name>: failed" with the actual and expected lines.
// Letters a-z compare without regard to case. Answers whether they matched.
[[nodiscard]] bool CheckVector(const TLogLineProc& ALog, const std::string& AName,
                               const std::string& AActual, const std::string& AExpected);

// The AES-256-GCM known answer (zero key, IV and block) with its own lines.
// Answers whether both the encrypt and the decrypt vector passed.
[[nodiscard]] bool
RunAESGCMKnownAnswer(const TLogLineProc& ALog,
                     const TValidationOperations& AOperations = TValidationOperations());

// The six vectors, the GCM known answer and the verdict line. Answers true
// only when every check passed. A failure raised by an operation is not
// caught: the run stops there and writes no verdict.
[[nodiscard]] bool RunValidationVectors(const TValidationOperations& AOperations,
                                        const TLogLineProc& ALog);
