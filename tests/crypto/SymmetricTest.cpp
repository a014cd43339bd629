#include "crypto/Symmetric.h"
#include "crypto/Hex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evperr.h>

namespace {

const TBytes ZeroKey(32, 0);
const TBytes ZeroIV(12, 0);
const TBytes ZeroBlock(16, 0);

// ---- AES-256-GCM ----------------------------------------------------------

struct TGCMVector {
    const char* Name;
    const char* Key;
    const char* IV;
    const char* AAD;
    const char* Plaintext;
    const char* Ciphertext;
    const char* Tag;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TGCMVector& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class GCMKnownAnswer : public ::testing::TestWithParam<TGCMVector> {};

TEST_P(GCMKnownAnswer, EncryptsAndDecrypts) {
    const TGCMVector& V = GetParam();
    TBytes Key = HexToBytes(V.Key), IV = HexToBytes(V.IV), AAD = HexToBytes(V.AAD);
    TBytes Plaintext = HexToBytes(V.Plaintext);
    TBytes Ciphertext, Tag, Decrypted;
    ASSERT_TRUE(AES256GCMEncrypt(Plaintext, Key, IV, AAD, Ciphertext, Tag));
    EXPECT_EQ(BytesToHex(Ciphertext), V.Ciphertext);
    EXPECT_EQ(BytesToHex(Tag), V.Tag);
    ASSERT_TRUE(AES256GCMDecrypt(Ciphertext, Key, IV, AAD, Tag, Decrypted));
    EXPECT_EQ(Decrypted, Plaintext);
}

// The published GCM test cases 13, 14 and 16 (AES-256).
INSTANTIATE_TEST_SUITE_P(
    Published, GCMKnownAnswer,
    ::testing::Values(
        TGCMVector{"EmptyPlaintext",
                   "0000000000000000000000000000000000000000000000000000000000000000",
                   "000000000000000000000000", "", "", "", "530F8AFBC74536B9A963B4F1C4CB738B"},
        TGCMVector{"ZeroBlock", "0000000000000000000000000000000000000000000000000000000000000000",
                   "000000000000000000000000", "", "00000000000000000000000000000000",
                   "CEA7403D4D606B6E074EC5D3BAF39D18", "D0D1C8A799996BF0265B98B5D48AB919"},
        TGCMVector{"WithAAD", "FEFFE9928665731C6D6A8F9467308308FEFFE9928665731C6D6A8F9467308308",
                   "CAFEBABEFACEDBADDECAF888", "FEEDFACEDEADBEEFFEEDFACEDEADBEEFABADDAD2",
                   "D9313225F88406E5A55909C5AFF5269A86A7A9531534F7DA2E4C303D8A318A721C3C0C959568095"
                   "32FCF0E2449A6B525B16AEDF5AA0DE657BA637B39",
                   "522DC1F099567D07F47F37A32A84427D643A8CDCBFE5C0C97598A2BD2555D1AA8CB08E48590DBB3"
                   "DA7B08B1056828838C5F61E6393BA7A0ABCC9F662",
                   "76FC6ECE0F4E1768CDDF8853BB2D551B"}),
    CaseName);

// Flips one bit of the ciphertext, AAD or tag before decrypting.
enum class TFlipTarget { Ciphertext, AAD, Tag };

struct TFlipCase {
    const char* Name;
    TFlipTarget Target;
    std::size_t Byte;
    std::uint8_t Mask;
};

void PrintTo(const TFlipCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class GCMTamper : public ::testing::TestWithParam<TFlipCase> {};

TEST_P(GCMTamper, FailsWithEmptyPlaintext) {
    const TBytes Plaintext = CountingBytes(40);
    TBytes Key = CountingBytes(32), IV = CountingBytes(12), AAD = BytesOf("header");
    TBytes Ciphertext, Tag;
    ASSERT_TRUE(AES256GCMEncrypt(Plaintext, Key, IV, AAD, Ciphertext, Tag));
    TBytes& Target = GetParam().Target == TFlipTarget::Ciphertext ? Ciphertext
                     : GetParam().Target == TFlipTarget::AAD      ? AAD
                                                                  : Tag;
    Target.at(GetParam().Byte) ^= GetParam().Mask;
    TBytes Decrypted = BytesOf("stale");
    EXPECT_FALSE(AES256GCMDecrypt(Ciphertext, Key, IV, AAD, Tag, Decrypted));
    EXPECT_TRUE(Decrypted.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GCMTamper,
    ::testing::Values(TFlipCase{"CiphertextFirstByte", TFlipTarget::Ciphertext, 0, 0x01},
                      TFlipCase{"CiphertextLastByte", TFlipTarget::Ciphertext, 39, 0x80},
                      TFlipCase{"AadFirstByte", TFlipTarget::AAD, 0, 0x01},
                      TFlipCase{"AadLastByte", TFlipTarget::AAD, 5, 0x40},
                      TFlipCase{"TagFirstByte", TFlipTarget::Tag, 0, 0x01},
                      TFlipCase{"TagLastByte", TFlipTarget::Tag, 15, 0x80}),
    CaseName);

TEST(GCM, WrongKeyOrIVFailsToDecrypt) {
    TBytes Ciphertext, Tag, Decrypted;
    ASSERT_TRUE(AES256GCMEncrypt(ZeroBlock, ZeroKey, ZeroIV, {}, Ciphertext, Tag));
    TBytes OtherKey = ZeroKey, OtherIV = ZeroIV;
    OtherKey[31] = 1;
    OtherIV[0] = 1;
    EXPECT_FALSE(AES256GCMDecrypt(Ciphertext, OtherKey, ZeroIV, {}, Tag, Decrypted));
    EXPECT_FALSE(AES256GCMDecrypt(Ciphertext, ZeroKey, OtherIV, {}, Tag, Decrypted));
    EXPECT_FALSE(AES256GCMDecrypt(Ciphertext, ZeroKey, ZeroIV, BytesOf("x"), Tag, Decrypted));
    EXPECT_TRUE(Decrypted.empty());
}

TEST(GCM, LargeInputRoundTrips) {
    const TBytes Plaintext = CountingBytes(3 * 1024 * 1024 + 5);
    TBytes Ciphertext, Tag, Decrypted;
    ASSERT_TRUE(AES256GCMEncrypt(Plaintext, ZeroKey, ZeroIV, BytesOf("aad"), Ciphertext, Tag));
    EXPECT_EQ(Ciphertext.size(), Plaintext.size());
    EXPECT_NE(Ciphertext, Plaintext);
    ASSERT_TRUE(AES256GCMDecrypt(Ciphertext, ZeroKey, ZeroIV, BytesOf("aad"), Tag, Decrypted));
    EXPECT_EQ(Decrypted, Plaintext);
}

struct TGCMLengths {
    std::size_t Key;
    std::size_t IV;
    std::size_t Tag;
};

// The lengths name the case: Key31Iv12Tag16.
void PrintTo(const TGCMLengths& ACase, std::ostream* AOut) {
    *AOut << "Key" << ACase.Key << "Iv" << ACase.IV << "Tag" << ACase.Tag;
}

class GCMLengthRejection : public ::testing::TestWithParam<TGCMLengths> {};

TEST_P(GCMLengthRejection, AnswersFalseWithEmptyOutputs) {
    TBytes Key(GetParam().Key), IV(GetParam().IV), Tag(GetParam().Tag);
    TBytes Ciphertext = BytesOf("stale"), OutTag = BytesOf("stale"), Plaintext = BytesOf("stale");
    if (GetParam().Tag == 16) { // key or IV is wrong: encryption refuses too
        EXPECT_FALSE(AES256GCMEncrypt(ZeroBlock, Key, IV, {}, Ciphertext, OutTag));
        EXPECT_TRUE(Ciphertext.empty());
        EXPECT_TRUE(OutTag.empty());
    }
    EXPECT_FALSE(AES256GCMDecrypt(ZeroBlock, Key, IV, {}, Tag, Plaintext));
    EXPECT_TRUE(Plaintext.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, GCMLengthRejection,
                         ::testing::Values(TGCMLengths{31, 12, 16}, TGCMLengths{33, 12, 16},
                                           TGCMLengths{0, 12, 16}, TGCMLengths{32, 11, 16},
                                           TGCMLengths{32, 16, 16}, TGCMLengths{32, 0, 16},
                                           TGCMLengths{32, 12, 15}, TGCMLengths{32, 12, 0},
                                           TGCMLengths{32, 12, 17}),
                         CaseName);

// A failed call must not leave its errors behind, nor eat errors queued before it.
TEST(GCM, FailureLeavesErrorQueueAsItWas) {
    ERR_clear_error();
    TBytes Ciphertext, Tag, Plaintext;
    ASSERT_TRUE(AES256GCMEncrypt(ZeroBlock, ZeroKey, ZeroIV, {}, Ciphertext, Tag));
    Tag[0] ^= 1;
    EXPECT_FALSE(AES256GCMDecrypt(Ciphertext, ZeroKey, ZeroIV, {}, Tag, Plaintext));
    EXPECT_EQ(ERR_peek_error(), 0u);

    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    unsigned long Earlier = ERR_peek_error();
    TBytes Unwrapped;
    EXPECT_FALSE(AES256KeyUnwrap(TBytes(24, 0), ZeroKey, Unwrapped));
    EXPECT_EQ(ERR_get_error(), Earlier);
    EXPECT_EQ(ERR_get_error(), 0u);
}

// ---- AES-256 key wrap (RFC 3394) -------------------------------------------

struct TWrapVector {
    const char* Name;
    const char* KeyData;
    const char* Wrapped;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TWrapVector& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TBytes CountingKEK = CountingBytes(32);

class KeyWrapKnownAnswer : public ::testing::TestWithParam<TWrapVector> {};

TEST_P(KeyWrapKnownAnswer, WrapsAndUnwraps) {
    TBytes KeyData = HexToBytes(GetParam().KeyData), Wrapped, Unwrapped;
    ASSERT_TRUE(AES256KeyWrap(KeyData, CountingKEK, Wrapped));
    EXPECT_EQ(BytesToHex(Wrapped), GetParam().Wrapped);
    ASSERT_TRUE(AES256KeyUnwrap(HexToBytes(GetParam().Wrapped), CountingKEK, Unwrapped));
    EXPECT_EQ(Unwrapped, KeyData);
}

// RFC 3394 sections 4.3, 4.5 and 4.6 (256-bit KEK).
INSTANTIATE_TEST_SUITE_P(
    Rfc3394, KeyWrapKnownAnswer,
    ::testing::Values(
        TWrapVector{"Key128", "00112233445566778899AABBCCDDEEFF",
                    "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
        TWrapVector{"Key192", "00112233445566778899AABBCCDDEEFF0001020304050607",
                    "A8F9BC1612C68B3FF6E6F4FBE30E71E4769C8B80A32CB8958CD5D17D6B254DA1"},
        TWrapVector{"Key256", "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
                    "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02"
                    "DD21"}),
    CaseName);

struct TWrapLengths {
    std::size_t Data;
    std::size_t KEK;
    bool Accepted;
};

// The lengths name the case: Data16Kek32.
void PrintTo(const TWrapLengths& ACase, std::ostream* AOut) {
    *AOut << "Data" << ACase.Data << "Kek" << ACase.KEK;
}

class KeyWrapLengths : public ::testing::TestWithParam<TWrapLengths> {};

TEST_P(KeyWrapLengths, AcceptsOnlyUsableLengths) {
    TBytes Wrapped = BytesOf("stale");
    EXPECT_EQ(AES256KeyWrap(CountingBytes(GetParam().Data), CountingBytes(GetParam().KEK), Wrapped),
              GetParam().Accepted);
    EXPECT_EQ(Wrapped.size(), GetParam().Accepted ? GetParam().Data + 8 : 0);
}

// 8 bytes pass the length rule but OpenSSL refuses to wrap fewer than 16.
INSTANTIATE_TEST_SUITE_P(Table, KeyWrapLengths,
                         ::testing::Values(TWrapLengths{0, 32, false}, TWrapLengths{8, 32, false},
                                           TWrapLengths{12, 32, false}, TWrapLengths{17, 32, false},
                                           TWrapLengths{16, 32, true}, TWrapLengths{24, 32, true},
                                           TWrapLengths{32, 32, true}, TWrapLengths{32, 31, false},
                                           TWrapLengths{32, 33, false},
                                           TWrapLengths{32, 16, false}),
                         CaseName);

class KeyUnwrapLengths : public ::testing::TestWithParam<TWrapLengths> {};

TEST_P(KeyUnwrapLengths, RefusesUnusableLengths) {
    TBytes KeyData = BytesOf("stale");
    EXPECT_FALSE(
        AES256KeyUnwrap(CountingBytes(GetParam().Data), CountingBytes(GetParam().KEK), KeyData));
    EXPECT_TRUE(KeyData.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyUnwrapLengths,
                         ::testing::Values(TWrapLengths{0, 32, false}, TWrapLengths{8, 32, false},
                                           TWrapLengths{15, 32, false}, TWrapLengths{20, 32, false},
                                           TWrapLengths{24, 31, false},
                                           TWrapLengths{24, 33, false}),
                         CaseName);

TEST(KeyUnwrap, RefusesWrongKEK) {
    TBytes Wrapped, KeyData = BytesOf("stale");
    ASSERT_TRUE(AES256KeyWrap(CountingBytes(32), CountingKEK, Wrapped));
    TBytes OtherKEK = CountingKEK;
    OtherKEK[0] ^= 0x01;
    EXPECT_FALSE(AES256KeyUnwrap(Wrapped, OtherKEK, KeyData));
    EXPECT_TRUE(KeyData.empty());
}

class KeyUnwrapTamper : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KeyUnwrapTamper, RefusesAnyChangedByte) {
    TBytes Wrapped = HexToBytes("64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7");
    Wrapped.at(GetParam()) ^= 0x01;
    TBytes KeyData = BytesOf("stale");
    EXPECT_FALSE(AES256KeyUnwrap(Wrapped, CountingKEK, KeyData));
    EXPECT_TRUE(KeyData.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryByte, KeyUnwrapTamper, ::testing::Range<std::size_t>(0, 24));

} // namespace
