/*
 * Checks BytesToBase64 and Base64ToBytes against the RFC 4648 vectors and against OpenSSL's
 * EVP_EncodeBlock for every length from 0 to 300. It then pins the decoder's lenient rules:
 * characters outside the alphabet are skipped, decoding ends at the first padding, and a leftover
 * of fewer than eight bits yields no byte. Parameterized cases are listed by their Name through
 * PrintTo and CaseName.
 */
#include "crypto/Base64.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace {

// One vector, whose Plain and Encoded must map onto each other in both directions, including the
// empty pair.
struct TBase64Case {
    const char* Name;
    std::string Plain;
    std::string Encoded;
};

void PrintTo(const TBase64Case& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class Base64Rfc4648 : public ::testing::TestWithParam<TBase64Case> {};

TEST_P(Base64Rfc4648, EncodesAndDecodes) {
    EXPECT_EQ(BytesToBase64(BytesOf(GetParam().Plain)), GetParam().Encoded);
    EXPECT_EQ(TextOf(Base64ToBytes(GetParam().Encoded)), GetParam().Plain);
}

// RFC 4648 section 10.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648,
                         ::testing::Values(TBase64Case{"Empty", "", ""},
                                           TBase64Case{"OneByte", "f", "Zg=="},
                                           TBase64Case{"TwoBytes", "fo", "Zm8="},
                                           TBase64Case{"ThreeBytes", "foo", "Zm9v"},
                                           TBase64Case{"FourBytes", "foob", "Zm9vYg=="},
                                           TBase64Case{"FiveBytes", "fooba", "Zm9vYmE="},
                                           TBase64Case{"SixBytes", "foobar", "Zm9vYmFy"}),
                         CaseName);

// Every byte value, at lengths around the 3-byte groups.
TEST(Base64, AgreesWithOpenSSLForEveryLength) {
    for (std::size_t Length = 0; Length <= 300; ++Length) {
        TBytes Data = CountingBytes(Length);
        // EVP_EncodeBlock writes four characters per started 3-byte group plus a terminating NUL,
        // so Length 4 needs 4 * 2 + 1 = 9 bytes; the resize to Written then drops the NUL.
        std::string Expected(4 * ((Length + 2) / 3) + 1, '\0');
        int Written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Expected.data()),
                                      Data.data(), static_cast<int>(Length));
        Expected.resize(Written);
        // ASSERT stops at the first failing length, and the streamed text names that length in the
        // failure report.
        ASSERT_EQ(BytesToBase64(Data), Expected) << "length " << Length;
        ASSERT_EQ(Base64ToBytes(Expected), Data) << "length " << Length;
    }
}

TEST(Base64, LongInputStaysOnOneLine) {
    TBytes Data = CountingBytes(100000);
    std::string Text = BytesToBase64(Data);
    // For 100000 bytes the unbroken text is 4 * 33334 = 133336 characters, so any inserted line
    // break would make it longer.
    EXPECT_EQ(Text.size(), 4 * ((Data.size() + 2) / 3));
    EXPECT_EQ(Text.find_first_of("\r\n \t"), std::string::npos);
    EXPECT_EQ(Base64ToBytes(Text), Data);
}

class Base64Junk : public ::testing::TestWithParam<std::string> {};

TEST_P(Base64Junk, CharactersOutsideAlphabetAreSkipped) {
    EXPECT_EQ(TextOf(Base64ToBytes(GetParam())), "foobar");
}

// The NUL case is built with an explicit length of 9, because a plain literal would end the string
// at the NUL.
INSTANTIATE_TEST_SUITE_P(Table, Base64Junk,
                         ::testing::Values("Zm9v\r\nYmFy", "Zm9vYmFy\n", " Zm9v YmFy ",
                                           "Zm9v*Ym.Fy", "\tZ-m_9v!YmFy",
                                           std::string("Zm9v\0YmFy", 9), "Zm9v\xC3\xA9YmFy"));

TEST(Base64, DecodingStopsAtPadding) {
    EXPECT_EQ(TextOf(Base64ToBytes("Zg==")), "f");
    EXPECT_EQ(TextOf(Base64ToBytes("Zg")), "f"); // padding is optional on input
    // Everything after the first padding is ignored, so the trailing group adds nothing.
    EXPECT_EQ(TextOf(Base64ToBytes("Zm8=Zm9v")), "fo");
}

TEST(Base64, GarbageDecodesToNothing) {
    EXPECT_TRUE(Base64ToBytes("").empty());
    // Every '!' lies outside the alphabet and is skipped, leaving nothing to decode.
    EXPECT_TRUE(Base64ToBytes("!!!!").empty());
    EXPECT_TRUE(Base64ToBytes("Z").empty()); // six bits make no byte
}

} // namespace
