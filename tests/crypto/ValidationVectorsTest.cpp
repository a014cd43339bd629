/*
 * Tests RunValidationVectors, which checks the crypto operations in a TValidationOperations table
 * against fixed vectors and writes one report line per result through a callback, and the
 * AES-256-GCM known-answer test it runs after the six vectors. The fixture fills in reference
 * versions of the two payload routines, SHA-256 and segment IV derivation, and each test swaps one
 * operation for a broken one and compares every logged line. A wrong result fails its own vector
 * while the run goes on to an overall "failed" verdict; an exception leaves the run with no
 * verdict; a missing payload routine stops it before any line. CheckVector's comparison of hex
 * texts is covered last.
 */
#include "crypto/ValidationVectors.h"

#include "crypto/Hex.h"
#include "crypto/Symmetric.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using TLines = std::vector<std::string>;

// The payload processor's two routines written out from their definition:
// SHA-256, and the first 12 bytes of SHA-256(base IV || little-endian index).
TBytes ReferenceSHA256(const void* AData, std::int64_t ALength) {
    const auto* Bytes = static_cast<const std::uint8_t*>(AData);
    // A null pointer or a length of zero or less hashes the empty input.
    return SHA256Digest(ALength > 0 && AData ? TBytes(Bytes, Bytes + ALength) : TBytes());
}

TBytes SegmentIVWithIndexBytes(const TBytes& AMasterIV, const TBytes& AIndexBytes) {
    // The input is base IV followed by the index bytes; only the first 12 bytes of the digest are
    // kept, a GCM-sized IV.
    TBytes Input = AMasterIV;
    Input.insert(Input.end(), AIndexBytes.begin(), AIndexBytes.end());
    TBytes Digest = SHA256Digest(Input);
    Digest.resize(12);
    return Digest;
}

TBytes ReferenceSegmentIV(const TBytes& AMasterIV, std::int32_t AIndex) {
    // Casting through uint32_t gives negative indexes their two's-complement bytes; index 3
    // becomes 03 00 00 00.
    auto U = static_cast<std::uint32_t>(AIndex);
    return SegmentIVWithIndexBytes(
        AMasterIV, {static_cast<std::uint8_t>(U), static_cast<std::uint8_t>(U >> 8),
                    static_cast<std::uint8_t>(U >> 16), static_cast<std::uint8_t>(U >> 24)});
}

TBytes BigEndianSegmentIV(const TBytes& AMasterIV, std::int32_t AIndex) {
    // The same index written most-significant byte first: 3 becomes 00 00 00 03, which the vector
    // must reject.
    auto U = static_cast<std::uint32_t>(AIndex);
    return SegmentIVWithIndexBytes(
        AMasterIV, {static_cast<std::uint8_t>(U >> 24), static_cast<std::uint8_t>(U >> 16),
                    static_cast<std::uint8_t>(U >> 8), static_cast<std::uint8_t>(U)});
}

// The six vector lines in run order; with the 11 known-answer lines and the verdict, a clean run
// logs 18 lines.
const TLines VectorsOk = {"SHA-256 vector: ok",          "HMAC-SHA256 vector: ok",
                          "HKDF segment key vector: ok", "Segment IV vector: ok",
                          "AES key wrap vector: ok",     "AES key unwrap vector: ok"};

// The known-answer test uses an all-zero key, IV and plaintext with empty AAD, and logs inputs,
// results, expected values and verdicts in this order.
const TLines KnownAnswerOk = {
    "AES-256-GCM known-answer: input key="
    "0000000000000000000000000000000000000000000000000000000000000000",
    "AES-256-GCM known-answer: input iv=000000000000000000000000",
    "AES-256-GCM known-answer: input aad=(empty)",
    "AES-256-GCM known-answer: input plaintext=00000000000000000000000000000000",
    "AES-256-GCM known-answer: result ciphertext=CEA7403D4D606B6E074EC5D3BAF39D18",
    "AES-256-GCM known-answer: result tag=D0D1C8A799996BF0265B98B5D48AB919",
    "AES-256-GCM known-answer: expected ciphertext=CEA7403D4D606B6E074EC5D3BAF39D18",
    "AES-256-GCM known-answer: expected tag=D0D1C8A799996BF0265B98B5D48AB919",
    "AES-256-GCM known-answer: encrypt vector ok",
    "AES-256-GCM known-answer: decrypt result plaintext=00000000000000000000000000000000",
    "AES-256-GCM known-answer: decrypt vector ok"};

TLines Join(std::initializer_list<TLines> AParts) {
    TLines Result;
    for (const TLines& Part : AParts)
        Result.insert(Result.end(), Part.begin(), Part.end());
    return Result;
}

class ValidationRun : public ::testing::Test {
protected:
    ValidationRun() {
        // RunValidationVectors throws std::logic_error when DeriveSegmentIV is null, as
        // NeedsThePayloadRoutines shows, so every test starts from these reference routines.
        FOps.CalculateSHA256 = &ReferenceSHA256;
        FOps.DeriveSegmentIV = &ReferenceSegmentIV;
    }

    bool Run() {
        // Each logged line is kept in FLines, so tests can compare the whole report.
        return RunValidationVectors(FOps,
                                    [this](const std::string& ALine) { FLines.push_back(ALine); });
    }

    TValidationOperations FOps;
    TLines FLines;
};

TEST_F(ValidationRun, CorrectPrimitivesGiveEighteenLines) {
    EXPECT_TRUE(Run());
    EXPECT_EQ(FLines, Join({VectorsOk, KnownAnswerOk, {"Validation tests completed: ok"}}));
    EXPECT_EQ(FLines.size(), 18u);
}

TEST_F(ValidationRun, BigEndianSegmentIVIsReportedAndRunGoesOn) {
    FOps.DeriveSegmentIV = &BigEndianSegmentIV;
    EXPECT_FALSE(Run());
    // Same base IV and index as the vector, so this is exactly the wrong value the run must print
    // as actual.
    const std::string Actual =
        BytesToHex(BigEndianSegmentIV(HexToBytes("000102030405060708090A0B"), 3));
    TLines Vectors = VectorsOk;
    // Index 3 is the segment IV line; it is replaced by the failure, actual and expected lines
    // while the other vectors and the known-answer test still run.
    Vectors.erase(Vectors.begin() + 3);
    Vectors.insert(Vectors.begin() + 3,
                   {"Segment IV vector: failed", "Segment IV vector: actual=" + Actual,
                    "Segment IV vector: expected=FF9FDA6F8C840DACF32D9FA7"});
    EXPECT_EQ(FLines, Join({Vectors, KnownAnswerOk, {"Validation tests completed: failed"}}));
}

// One broken operation at a time: its vector fails, every other check still runs.
struct TFaultCase {
    const char* Name;
    std::function<void(TValidationOperations&)> Break;
    std::string Vector; // the vector whose line changes
    // One line when the operation refuses, or three (failed, actual, expected) when it returns a
    // wrong value.
    TLines Report;      // the lines that replace "<vector>: ok"
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TFaultCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ValidationFault : public ValidationRun, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(ValidationFault, FailsOnlyItsVector) {
    // Only the named operation is broken; all others keep the fixture's values.
    GetParam().Break(FOps);
    EXPECT_FALSE(Run());
    TLines Vectors;
    // Builds the expected report by replacing only the broken vector's ok line.
    for (const std::string& Line : VectorsOk)
        if (Line == GetParam().Vector + ": ok")
            Vectors.insert(Vectors.end(), GetParam().Report.begin(), GetParam().Report.end());
        else
            Vectors.push_back(Line);
    EXPECT_EQ(FLines, Join({Vectors, KnownAnswerOk, {"Validation tests completed: failed"}}));
}

// The expected wrap of the 16-byte key 00112233445566778899AABBCCDDEEFF.
const std::string WrappedHex = "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7";

INSTANTIATE_TEST_SUITE_P(
    Table, ValidationFault,
    ::testing::Values(
        TFaultCase{"Sha256OfNothing",
                   [](TValidationOperations& O) {
                       // Ignores its input, so the actual value is the digest of the empty input.
                       O.CalculateSHA256 = [](const void*, std::int64_t) {
                           return SHA256Digest({});
                       };
                   },
                   "SHA-256 vector",
                   {"SHA-256 vector: failed",
                    "SHA-256 vector: "
                    "actual=E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
                    "SHA-256 vector: "
                    "expected=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}},
        TFaultCase{"HmacTruncated",
                   [](TValidationOperations& O) {
                       O.HMAC_SHA256 = [](const TBytes& K, const TBytes& D) {
                           // Drops the last byte of a correct MAC, so the actual text is one hex
                           // pair shorter than the expected one.
                           TBytes Mac = TTDFCryptoEngine::HMAC_SHA256(K, D);
                           Mac.pop_back();
                           return Mac;
                       };
                   },
                   "HMAC-SHA256 vector",
                   {"HMAC-SHA256 vector: failed",
                    "HMAC-SHA256 vector: "
                    "actual=B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CF",
                    "HMAC-SHA256 vector: "
                    "expected=B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"}},
        TFaultCase{"WrapRefuses",
                   [](TValidationOperations& O) {
                       // A refusal gives one line with the reason and no actual or expected value.
                       O.KeyWrap = [](const TBytes&, const TBytes&, TBytes&) { return false; };
                   },
                   "AES key wrap vector",
                   {"AES key wrap vector: failed - wrap returned false"}},
        TFaultCase{"UnwrapRefuses",
                   [](TValidationOperations& O) {
                       O.KeyUnwrap = [](const TBytes&, const TBytes&, TBytes&) { return false; };
                   },
                   "AES key unwrap vector",
                   {"AES key unwrap vector: failed - unwrap returned false"}},
        TFaultCase{"WrapGivesInput",
                   [](TValidationOperations& O) {
                       O.KeyWrap = [](const TBytes& AData, const TBytes&, TBytes& AOut) {
                           // Returns the input unchanged, so the 16-byte key itself shows up as
                           // the actual value.
                           AOut = AData;
                           return true;
                       };
                   },
                   "AES key wrap vector",
                   {"AES key wrap vector: failed",
                    "AES key wrap vector: actual=00112233445566778899AABBCCDDEEFF",
                    "AES key wrap vector: expected=" + WrappedHex}}),
    CaseName);

TEST_F(ValidationRun, RaisedFailureStopsRunWithoutVerdict) {
    // Segment key derivation runs third, after the SHA-256 and HMAC vectors.
    FOps.DeriveSegmentKey = [](const TBytes&, const TBytes&, std::int32_t) -> TBytes {
        throw EVarnelError("HKDF failed. (No OpenSSL error queued.)");
    };
    // The exception leaves Run, so no verdict line is written.
    EXPECT_THROW(Run(), EVarnelError);
    // Lines logged before the throw stay in the report.
    EXPECT_EQ(FLines, (TLines{"SHA-256 vector: ok", "HMAC-SHA256 vector: ok"}));
}

TEST_F(ValidationRun, NeedsThePayloadRoutines) {
    FOps.DeriveSegmentIV = nullptr;
    // The routine is checked before any vector runs, so nothing is logged.
    EXPECT_THROW(Run(), std::logic_error);
    EXPECT_TRUE(FLines.empty());
}

// ---- AES-256-GCM known answer ----------------------------------------------

using TEncrypt = decltype(TValidationOperations::GCMEncrypt);
using TDecrypt = decltype(TValidationOperations::GCMDecrypt);

// Encrypts and decrypts under a key with one bit changed: self-consistent, but wrong.
const TEncrypt EncryptUnderWrongKey = [](const TBytes& P, const TBytes& K, const TBytes& IV,
                                         const TBytes& A, TBytes& C, TBytes& T) {
    TBytes Key = K;
    // Flips the low bit of the first key byte; encryption and decryption agree with each other, so
    // a round trip still works, but the ciphertext differs from the known answer.
    Key[0] ^= 1;
    return AES256GCMEncrypt(P, Key, IV, A, C, T);
};
const TDecrypt DecryptUnderWrongKey = [](const TBytes& C, const TBytes& K, const TBytes& IV,
                                         const TBytes& A, const TBytes& T, TBytes& P) {
    TBytes Key = K;
    Key[0] ^= 1;
    return AES256GCMDecrypt(C, Key, IV, A, T, P);
};

TEST_F(ValidationRun, KnownAnswerAloneWritesElevenLines) {
    // Called on its own, the known-answer test writes exactly its 11 lines.
    EXPECT_TRUE(RunAESGCMKnownAnswer([this](const std::string& L) { FLines.push_back(L); }));
    EXPECT_EQ(FLines, KnownAnswerOk);
}

// A wrong AES-GCM answer must not end in "Validation tests completed: ok".
TEST_F(ValidationRun, WrongGCMEncryptionFailsTheRun) {
    FOps.GCMEncrypt = EncryptUnderWrongKey;
    FOps.GCMDecrypt = DecryptUnderWrongKey;
    EXPECT_FALSE(Run());
    ASSERT_EQ(FLines.size(), 18u);
    EXPECT_EQ(FLines[14], "AES-256-GCM known-answer: encrypt vector failed");
    // Decrypting under the same flipped key recovers the zero plaintext, so the decrypt vector
    // itself passes while the run fails.
    EXPECT_EQ(FLines[16], "AES-256-GCM known-answer: decrypt vector ok");
    EXPECT_EQ(FLines[17], "Validation tests completed: failed");
    EXPECT_NE(FLines[10], KnownAnswerOk[4]); // the computed ciphertext is shown
}

TEST_F(ValidationRun, RefusedGCMEncryptionStopsKnownAnswer) {
    FOps.GCMEncrypt = [](const TBytes&, const TBytes&, const TBytes&, const TBytes&, TBytes&,
                         TBytes&) { return false; };
    EXPECT_FALSE(Run());
    // Only the four input lines come before the failure, and the decrypt step is skipped.
    TLines Inputs(KnownAnswerOk.begin(), KnownAnswerOk.begin() + 4);
    EXPECT_EQ(FLines, Join({VectorsOk,
                            Inputs,
                            {"AES-256-GCM known-answer: failed - encryption returned false",
                             "Validation tests completed: failed"}}));
}

TEST_F(ValidationRun, RefusedGCMDecryptionStopsKnownAnswer) {
    // The correct encryption's tag does not verify under the flipped key, so decryption returns
    // false.
    FOps.GCMDecrypt = DecryptUnderWrongKey; // the tag does not verify
    EXPECT_FALSE(Run());
    // Nine lines: the four inputs, the results, the expected values and the encrypt verdict, then
    // the failure and the overall verdict.
    TLines KnownAnswer(KnownAnswerOk.begin(), KnownAnswerOk.begin() + 9);
    EXPECT_EQ(FLines, Join({VectorsOk,
                            KnownAnswer,
                            {"AES-256-GCM known-answer: failed - decrypt returned false",
                             "Validation tests completed: failed"}}));
}

TEST_F(ValidationRun, WrongGCMDecryptionIsReported) {
    FOps.GCMDecrypt = [](const TBytes& C, const TBytes& K, const TBytes& IV, const TBytes& A,
                         const TBytes& T, TBytes& P) {
        bool Ok = AES256GCMDecrypt(C, K, IV, A, T, P);
        // One extra zero byte makes the plaintext 17 bytes, logged as 34 hex zeros instead of 32.
        P.push_back(0);
        return Ok;
    };
    EXPECT_FALSE(Run());
    ASSERT_EQ(FLines.size(), 18u);
    EXPECT_EQ(FLines[15],
              "AES-256-GCM known-answer: decrypt result plaintext=" + std::string(34, '0'));
    EXPECT_EQ(FLines[16], "AES-256-GCM known-answer: decrypt vector failed");
}

// ---- CheckVector -----------------------------------------------------------

struct TCompareCase {
    const char* Name;
    std::string Actual;
    std::string Expected;
    bool Equal;
};

void PrintTo(const TCompareCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class CheckVectorCompare : public ::testing::TestWithParam<TCompareCase> {};

TEST_P(CheckVectorCompare, LogsOkOrThreeLines) {
    TLines Lines;
    const TCompareCase& C = GetParam();
    // Compares under the vector name "V", which prefixes every logged line.
    bool Result =
        CheckVector([&](const std::string& L) { Lines.push_back(L); }, "V", C.Actual, C.Expected);
    EXPECT_EQ(Result, C.Equal);
    if (C.Equal)
        EXPECT_EQ(Lines, (TLines{"V: ok"}));
    else
        EXPECT_EQ(Lines,
                  (TLines{"V: failed", "V: actual=" + C.Actual, "V: expected=" + C.Expected}));
}

// Equal texts log one ok line; unequal ones log failed, actual and expected, both shown as given.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckVectorCompare,
    ::testing::Values(TCompareCase{"SameText", "AB0F", "AB0F", true},
                      TCompareCase{"LowerCaseActual", "ab0f", "AB0F", true},
                      TCompareCase{"LowerCaseInExpected", "AB0F", "ab0F", true},
                      TCompareCase{"BothEmpty", "", "", true},
                      TCompareCase{"OtherDigit", "AB0F", "AB0E", false},
                      TCompareCase{"ShorterActual", "AB0", "AB0F", false},
                      TCompareCase{"TrailingSpace", "AB0F", "AB0F ", false},
                      // Only a-z fold: "[" is not "{".
                      TCompareCase{"BracketIsNotBrace", "[", "{", false},
                      TCompareCase{"NonAsciiDoesNotFold", "\xC3\xA9", "\xC3\x89", false}),
    CaseName);

} // namespace
