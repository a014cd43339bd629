/*
 * Runs known-answer checks on the cryptographic primitives and reports each result as a log line.
 * RunValidationVectors requires the two routines the caller hands in. A TVectorRun then checks
 * SHA-256, HMAC, the HKDF segment key, the segment IV, key wrap and key unwrap in turn. Each
 * comparison goes through CheckVector, which compares hex text without regard to letter case. The
 * AES-256-GCM encrypt and decrypt known answer follows, and one verdict line ends the run. A
 * failed check is logged and counted but does not stop later checks; an exception thrown by an
 * operation does.
 */
#include "crypto/ValidationVectors.h"

#include "crypto/Hex.h"
#include "crypto/Symmetric.h"
#include "crypto/TTDFCryptoEngine.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Serves as the HKDF master key and as the key-encryption key of both key-wrap vectors.
const std::string CountingKey32 =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
// Used as the HKDF salt and as the master IV of the segment IV vector, both with segment index 3.
const std::string CountingIV12 = "000102030405060708090A0B";
// The wrap vector turns this into WrappedKey; the unwrap vector runs the same pair the other way
// round.
const std::string WrapKeyData = "00112233445566778899AABBCCDDEEFF";
const std::string WrappedKey = "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7";

// Starts every GCM line, so those lines stand apart from the lines of the other vectors.
const std::string GCMPrefix = "AES-256-GCM known-answer: ";
// These stay hex text so they can be logged as they are and decoded with HexToBytes.
const std::string GCMZeroKey(64, '0');
const std::string GCMZeroIV(24, '0');
const std::string GCMZeroBlock(32, '0');
// Compared with SameHexText, so the hex case of BytesToHex output does not matter.
const std::string GCMExpectedCiphertext = "CEA7403D4D606B6E074EC5D3BAF39D18";
const std::string GCMExpectedTag = "D0D1C8A799996BF0265B98B5D48AB919";

// Only A to Z change; digits and every other byte pass through unchanged.
char LowerAscii(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// The length test comes first because std::equal reads B for as many characters as A has.
bool SameHexText(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return LowerAscii(X) == LowerAscii(Y);
           });
}

// The six vectors of one run; FPassed is the run's verdict.
class TVectorRun {
public:
    // Holds references only, so the operations and the log procedure must outlive the run;
    // RunValidationVectors uses the object as a temporary within one statement.
    TVectorRun(const TValidationOperations& AOperations, const TLogLineProc& ALog)
        : FOps(AOperations), FLog(ALog) {}

    // Each check records its result and carries on, so all six vectors are logged even after an
    // early failure.
    [[nodiscard]] bool Run() {
        CheckSHA256();
        Check("HMAC-SHA256 vector",
              FOps.HMAC_SHA256(HexToBytes("0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B"),
                               HexToBytes("4869205468657265")),
              "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7");
        // Segment index 3 goes into HKDF as the info text "3".
        Check("HKDF segment key vector",
              FOps.DeriveSegmentKey(HexToBytes(CountingKey32), HexToBytes(CountingIV12), 3),
              "64B4C9C2244B87EC09737BF407B7E007F2ADA9279FF7C9BB209FE1E36E440F6B");
        Check("Segment IV vector", FOps.DeriveSegmentIV(HexToBytes(CountingIV12), 3),
              "FF9FDA6F8C840DACF32D9FA7");
        CheckKeyWrap("AES key wrap vector", "wrap", FOps.KeyWrap, WrapKeyData, WrappedKey);
        CheckKeyWrap("AES key unwrap vector", "unwrap", FOps.KeyUnwrap, WrappedKey, WrapKeyData);
        return FPassed;
    }

private:
    // CheckVector stands left of && so it is always evaluated and logs its lines, even once
    // FPassed is already false.
    void Check(const std::string& AName, const TBytes& AActual, const std::string& AExpected) {
        FPassed = CheckVector(FLog, AName, BytesToHex(AActual), AExpected) && FPassed;
    }

    // This routine takes a pointer and a signed 64-bit length instead of a TBytes, hence the
    // conversion of the size.
    void CheckSHA256() {
        const TBytes Data = HexToBytes("616263");
        Check("SHA-256 vector",
              FOps.CalculateSHA256(Data.data(), static_cast<std::int64_t>(Data.size())),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    }

    // Wrap and unwrap share one shape: a false answer is its own failure line.
    void CheckKeyWrap(const std::string& AName, const std::string& AVerb,
                      const std::function<bool(const TBytes&, const TBytes&, TBytes&)>& AOperation,
                      const std::string& AInput, const std::string& AExpected) {
        TBytes Output;
        // The same key-encryption key serves both directions; Output is only compared when the
        // operation reports success.
        if (AOperation(HexToBytes(AInput), HexToBytes(CountingKey32), Output)) {
            Check(AName, Output, AExpected);
            return;
        }
        // No actual or expected lines are written here, because there is no output to show.
        FLog(AName + ": failed - " + AVerb + " returned false");
        FPassed = false;
    }

    const TValidationOperations& FOps;
    const TLogLineProc& FLog;
    // Starts true and can only become false, so one failed vector decides the run.
    bool FPassed = true;
};

} // namespace

// Binds six operations to the real primitives. CalculateSHA256 and DeriveSegmentIV stay empty,
// which RunValidationVectors rejects.
TValidationOperations::TValidationOperations()
    : HMAC_SHA256(&TTDFCryptoEngine::HMAC_SHA256),
      DeriveSegmentKey(&TTDFCryptoEngine::DeriveSegmentKey), KeyWrap(&AES256KeyWrap),
      KeyUnwrap(&AES256KeyUnwrap), GCMEncrypt(&AES256GCMEncrypt), GCMDecrypt(&AES256GCMDecrypt) {}

bool CheckVector(const TLogLineProc& ALog, const std::string& AName, const std::string& AActual,
                 const std::string& AExpected) {
    // A length mismatch also lands in the failed branch, with both texts logged.
    if (SameHexText(AActual, AExpected)) {
        ALog(AName + ": ok");
        return true;
    }
    ALog(AName + ": failed");
    ALog(AName + ": actual=" + AActual);
    ALog(AName + ": expected=" + AExpected);
    return false;
}

bool RunAESGCMKnownAnswer(const TLogLineProc& ALog, const TValidationOperations& AOperations) {
    // The inputs are logged before anything runs, so they appear even when encryption fails.
    ALog(GCMPrefix + "input key=" + GCMZeroKey);
    ALog(GCMPrefix + "input iv=" + GCMZeroIV);
    ALog(GCMPrefix + "input aad=" + "(empty)");
    ALog(GCMPrefix + "input plaintext=" + GCMZeroBlock);
    const TBytes Key = HexToBytes(GCMZeroKey), IV = HexToBytes(GCMZeroIV), AAD = HexToBytes("");
    const TBytes Plaintext = HexToBytes(GCMZeroBlock);

    TBytes Ciphertext, Tag;
    // A false answer ends the GCM check at once, with no result lines and no decrypt step.
    if (!AOperations.GCMEncrypt(Plaintext, Key, IV, AAD, Ciphertext, Tag)) {
        ALog(GCMPrefix + "failed - encryption returned false");
        return false;
    }
    ALog(GCMPrefix + "result ciphertext=" + BytesToHex(Ciphertext));
    ALog(GCMPrefix + "result tag=" + BytesToHex(Tag));
    ALog(GCMPrefix + "expected ciphertext=" + GCMExpectedCiphertext);
    ALog(GCMPrefix + "expected tag=" + GCMExpectedTag);
    // Both the ciphertext and the tag must match; a mismatch in either one fails the encrypt
    // vector.
    const bool EncryptOk = SameHexText(BytesToHex(Ciphertext), GCMExpectedCiphertext) &&
                           SameHexText(BytesToHex(Tag), GCMExpectedTag);
    ALog(GCMPrefix + (EncryptOk ? "encrypt vector ok" : "encrypt vector failed"));

    // Decrypts what was computed, so a decrypt fault shows even after an encrypt fault.
    TBytes Decrypted;
    // The computed tag is passed on, so decryption authenticates exactly what encryption produced.
    if (!AOperations.GCMDecrypt(Ciphertext, Key, IV, AAD, Tag, Decrypted)) {
        ALog(GCMPrefix + "failed - decrypt returned false");
        return false;
    }
    ALog(GCMPrefix + "decrypt result plaintext=" + BytesToHex(Decrypted));
    // The decrypt check compares bytes with the original plaintext, not hex text.
    const bool DecryptOk = BytesEqual(Decrypted, Plaintext);
    ALog(GCMPrefix + (DecryptOk ? "decrypt vector ok" : "decrypt vector failed"));
    return EncryptOk && DecryptOk;
}

bool RunValidationVectors(const TValidationOperations& AOperations, const TLogLineProc& ALog) {
    // Both routines have no default in TValidationOperations, so an empty one is a caller error
    // and not a failed vector.
    if (!AOperations.CalculateSHA256 || !AOperations.DeriveSegmentIV)
        throw std::logic_error("The validation run needs the payload processor's routines.");
    bool Passed = TVectorRun(AOperations, ALog).Run();
    // A wrong AES-GCM answer fails the run like any other vector.
    Passed = RunAESGCMKnownAnswer(ALog, AOperations) && Passed;
    // Written only when no operation threw; an exception leaves the log without a verdict.
    ALog(Passed ? "Validation tests completed: ok" : "Validation tests completed: failed");
    return Passed;
}
