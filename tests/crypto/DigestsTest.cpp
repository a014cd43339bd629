/*
 * Known-answer tests for SHA256Digest and TTDFCryptoEngine::HMAC_SHA256 against published vectors,
 * compared as uppercase hex from BytesToHex. TTDFCryptoEngine::DeriveSegmentKey is checked against
 * ReferenceHkdf, an HKDF-SHA256 written out here over one-shot HMAC calls, which is itself first
 * checked against the RFC 5869 vectors. Together these pin the segment key as HKDF with the DEK as
 * input key, the IV as salt, the signed decimal text of the index as info, and an output as long
 * as the DEK.
 */
#include "crypto/Hex.h"
#include "crypto/TTDFCryptoEngine.h"

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// ---- SHA-256 ---------------------------------------------------------------

struct TDigestCase {
    const char* Name;
    std::string Data;
    const char* Digest;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TDigestCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class Sha256KnownAnswer : public ::testing::TestWithParam<TDigestCase> {};

TEST_P(Sha256KnownAnswer, MatchesPublishedDigest) {
    // The whole digest is compared, so both the length and the uppercase hex form must match.
    EXPECT_EQ(BytesToHex(SHA256Digest(BytesOf(GetParam().Data))), GetParam().Digest);
}

// FIPS 180 examples plus the digest of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256KnownAnswer,
    ::testing::Values(
        TDigestCase{"abc", "abc",
                    "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        TDigestCase{"Empty", "",
                    "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        TDigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                    "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        TDigestCase{"MillionA", std::string(1000000, 'a'),
                    "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"}),
    CaseName);

// ---- HMAC-SHA256 -----------------------------------------------------------

struct THmacCase {
    const char* Name;
    TBytes Key;
    TBytes Data;
    const char* Mac;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const THmacCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class HmacKnownAnswer : public ::testing::TestWithParam<THmacCase> {};

TEST_P(HmacKnownAnswer, MatchesPublishedMac) {
    // Key and data are passed in that order, and a swap would change the MAC, as
    // KeyAndDataAreNotInterchangeable also checks.
    EXPECT_EQ(BytesToHex(TTDFCryptoEngine::HMAC_SHA256(GetParam().Key, GetParam().Data)),
              GetParam().Mac);
}

// RFC 4231 test cases 1 to 4, 6 and 7 (case 5 is a truncated MAC), and the
// RFC 2104 HMAC with an empty key over no data.
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacKnownAnswer,
    ::testing::Values(
        THmacCase{"Case1", TBytes(20, 0x0B), BytesOf("Hi There"),
                  "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"},
        THmacCase{"Case2", BytesOf("Jefe"), BytesOf("what do ya want for nothing?"),
                  "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"},
        THmacCase{"Case3", TBytes(20, 0xAA), TBytes(50, 0xDD),
                  "773EA91E36800E46854DB8EBD09181A72959098B3EF8C122D9635514CED565FE"},
        THmacCase{"Case4", HexToBytes("0102030405060708090A0B0C0D0E0F10111213141516171819"),
                  TBytes(50, 0xCD),
                  "82558A389A443C0EA4CC819899F2083A85F0FAA3E578F8077A2E3FF46729665B"},
        THmacCase{"Case6", TBytes(131, 0xAA),
                  BytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
                  "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54"},
        THmacCase{"Case7", TBytes(131, 0xAA),
                  BytesOf("This is a test using a larger than block-size key and a larger than "
                          "block-size data. The key needs to be hashed before being used by the "
                          "HMAC algorithm."),
                  "9B09FFA71B942FCB27635FBCD5B0E944BFDC63644F0713938A7F51535C3A35E2"},
        THmacCase{"EmptyKeyAndData",
                  {},
                  {},
                  "B613679A0814D9EC772F95D778C35FC5FF1697C493715653C6C712144292C5AD"}),
    CaseName);

TEST(Hmac, KeyAndDataAreNotInterchangeable) {
    TBytes A = BytesOf("key"), B = BytesOf("data");
    // Swapping the two arguments must change the result, so the engine must not mix up key and
    // data.
    EXPECT_NE(TTDFCryptoEngine::HMAC_SHA256(A, B), TTDFCryptoEngine::HMAC_SHA256(B, A));
}

// ---- HKDF segment keys -----------------------------------------------------

// RFC 5869 extract-then-expand written out over one-shot HMAC, as a reference
// that shares nothing with the KDF provider the engine uses.
TBytes ReferenceHkdf(const TBytes& AKey, const TBytes& ASalt, const TBytes& AInfo,
                     std::size_t ALength) {
    // One-shot HMAC-SHA256 writing 32 bytes. An empty key passes a one-byte array with length 0,
    // so the key pointer is never null.
    auto Mac = [](const TBytes& AMacKey, const TBytes& AData) {
        static const unsigned char NoBytes[1] = {0};
        TBytes Out(32);
        unsigned int Len = 0;
        HMAC(EVP_sha256(), AMacKey.empty() ? NoBytes : AMacKey.data(),
             static_cast<int>(AMacKey.size()), AData.data(), AData.size(), Out.data(), &Len);
        return Out;
    };
    // Extract step: PRK = HMAC(salt, key), where an empty salt is replaced by 32 zero bytes, the
    // SHA-256 output length.
    TBytes Prk = Mac(ASalt.empty() ? TBytes(32, 0) : ASalt, AKey);
    TBytes Okm, Block;
    // Expand step: each block is HMAC(PRK, previous block + info + counter), with the counter
    // starting at 1 and an empty previous block at first. For example, ALength 42 takes two
    // 32-byte blocks, which are then cut to 42 bytes.
    for (std::uint8_t Counter = 1; Okm.size() < ALength; ++Counter) {
        TBytes Input = Block;
        Input.insert(Input.end(), AInfo.begin(), AInfo.end());
        Input.push_back(Counter);
        Block = Mac(Prk, Input);
        Okm.insert(Okm.end(), Block.begin(), Block.end());
    }
    Okm.resize(ALength);
    return Okm;
}

// The reference must match these vectors before the comparisons below can rely on it.
TEST(ReferenceHkdf, MatchesRfc5869) {
    // Test case 1.
    EXPECT_EQ(
        BytesToHex(ReferenceHkdf(TBytes(22, 0x0B), CountingBytes(13),
                                 HexToBytes("F0F1F2F3F4F5F6F7F8F9"), 42)),
        "3CB25F25FAACD57A90434F64D0362F2A2D2D0A90CF1A5A4C5DB02D56ECC4C5BF34007208D5B887185865");
    // Test case 3: no salt, no info.
    EXPECT_EQ(
        BytesToHex(ReferenceHkdf(TBytes(22, 0x0B), {}, {}, 42)),
        "8DA4E775A563C18F715F802A063C5A31B8A11F5C5EE1879EC3454E5F3C738D2D9D201395FAA4B61A96C8");
}

TEST(DeriveSegmentKey, KnownValueForIndexThree) {
    // Pins one exact output, so a change in any HKDF input mapping shows up even if the reference
    // changed along with it.
    EXPECT_EQ(
        BytesToHex(TTDFCryptoEngine::DeriveSegmentKey(CountingBytes(32), CountingBytes(12), 3)),
        "64B4C9C2244B87EC09737BF407B7E007F2ADA9279FF7C9BB209FE1E36E440F6B");
}

struct TSegmentKeyCase {
    const char* Name;
    std::size_t DEKLength;
    std::size_t IVLength;
    std::int32_t Index;
    const char* Info; // the decimal text the index must become
};

void PrintTo(const TSegmentKeyCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class DeriveSegmentKeyMatchesHkdf : public ::testing::TestWithParam<TSegmentKeyCase> {};

TEST_P(DeriveSegmentKeyMatchesHkdf, InfoIsDecimalIndex) {
    const TSegmentKeyCase& C = GetParam();
    TBytes DEK = CountingBytes(C.DEKLength), IV = CountingBytes(C.IVLength);
    TBytes Key = TTDFCryptoEngine::DeriveSegmentKey(DEK, IV, C.Index);
    // Output length follows the DEK: Dek1Byte gives 1 byte and Dek64Bytes gives 64, which takes
    // two expand blocks.
    EXPECT_EQ(Key.size(), C.DEKLength);
    // Matching here shows that the IV is the salt, the DEK is the input key and Info is the info.
    EXPECT_EQ(Key, ReferenceHkdf(DEK, IV, BytesOf(C.Info), C.DEKLength));
}

// The cases cover zero, negative indices, both 32-bit extremes (INT_MIN must become
// "-2147483648"), DEK sizes from 1 to 64 bytes, and IVs of 0, 12 and 16 bytes. With no IV, the
// reference falls back to a 32-byte zero salt.
INSTANTIATE_TEST_SUITE_P(
    Table, DeriveSegmentKeyMatchesHkdf,
    ::testing::Values(
        TSegmentKeyCase{"Index3", 32, 12, 3, "3"}, TSegmentKeyCase{"Index0", 32, 12, 0, "0"},
        TSegmentKeyCase{"IndexMinus2", 32, 12, -2, "-2"},
        TSegmentKeyCase{"IndexMinus3", 32, 12, -3, "-3"},
        TSegmentKeyCase{"Index1048576", 32, 12, 1048576, "1048576"},
        TSegmentKeyCase{"IndexInt32Max", 32, 12, INT_MAX, "2147483647"},
        TSegmentKeyCase{"IndexInt32Min", 32, 12, INT_MIN, "-2147483648"},
        TSegmentKeyCase{"Dek16Bytes", 16, 12, 3, "3"},
        TSegmentKeyCase{"Dek64Bytes", 64, 12, 3, "3"}, TSegmentKeyCase{"Dek1Byte", 1, 12, 3, "3"},
        TSegmentKeyCase{"NoIv", 32, 0, 3, "3"}, TSegmentKeyCase{"Iv16Bytes", 32, 16, 3, "3"}),
    CaseName);

TEST(DeriveSegmentKey, SignOfIndexMatters) {
    TBytes DEK = CountingBytes(32), IV = CountingBytes(12);
    // Indices 3 and -3 give the info texts "3" and "-3", so their keys must differ.
    EXPECT_NE(TTDFCryptoEngine::DeriveSegmentKey(DEK, IV, 3),
              TTDFCryptoEngine::DeriveSegmentKey(DEK, IV, -3));
}

TEST(DeriveSegmentKey, EmptyDEKIsAnOpenSSLFailure) {
    // A zero-length DEK is rejected by the KDF, and the error begins with "HKDF failed. ".
    EXPECT_THAT([] { TTDFCryptoEngine::DeriveSegmentKey({}, CountingBytes(12), 3); },
                ThrowsMessage<EVarnelError>(testing::StartsWith("HKDF failed. ")));
}

} // namespace
