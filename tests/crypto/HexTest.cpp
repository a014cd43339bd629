#include "crypto/Hex.h"

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string OddLength = "Hex string must contain an even number of characters.";

struct THexCase {
    std::string Text;
    TBytes Bytes;
};

class HexToBytesValid : public ::testing::TestWithParam<THexCase> {};

TEST_P(HexToBytesValid, DecodesEitherCase) {
    EXPECT_EQ(HexToBytes(GetParam().Text), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, HexToBytesValid,
                         ::testing::Values(THexCase{"", {}}, THexCase{"00", {0x00}},
                                           THexCase{"0aFf", {0x0A, 0xFF}},
                                           THexCase{"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
                                           THexCase{"616263", {'a', 'b', 'c'}}));

struct TFailureCase {
    std::string Text;
    std::string Message;
};

class HexToBytesInvalid : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(HexToBytesInvalid, ReportsExactMessage) {
    EXPECT_THAT([] { HexToBytes(GetParam().Text); },
                ThrowsMessage<EVarnelError>(GetParam().Message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HexToBytesInvalid,
    ::testing::Values(TFailureCase{"0", OddLength}, TFailureCase{std::string(63, '0'), OddLength},
                      TFailureCase{"G1", "'$G1' is not a valid integer value"},
                      // The first bad pair is reported, not the first bad character's pair.
                      TFailureCase{"00zz11", "'$zz' is not a valid integer value"},
                      TFailureCase{std::string(64, '0') + " 0",
                                   "'$ 0' is not a valid integer value"},
                      TFailureCase{"str:abcd", "'$st' is not a valid integer value"},
                      TFailureCase{"-1", "'$-1' is not a valid integer value"},
                      // A non-ASCII character counts once, so "\xC3\xA9" + "0" is one pair.
                      TFailureCase{"\xC3\xA9"
                                   "0",
                                   "'$\xC3\xA9"
                                   "0' is not a valid integer value"},
                      TFailureCase{"\xC3\xA9", OddLength}));

TEST(BytesToHex, WritesUpperCaseWithoutSeparators) {
    EXPECT_EQ(BytesToHex({}), "");
    EXPECT_EQ(BytesToHex({0x00, 0x0A, 0xAB, 0xFF}), "000AABFF");
}

TEST(BytesToHex, RoundTripsEveryByteValue) {
    TBytes All(256);
    for (int I = 0; I < 256; ++I)
        All[I] = static_cast<std::uint8_t>(I);
    std::string Text = BytesToHex(All);
    EXPECT_EQ(Text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(HexToBytes(Text), All);
}

class ParseHexOrTextValid : public ::testing::TestWithParam<THexCase> {};

TEST_P(ParseHexOrTextValid, ReadsPrefixOrHex) {
    EXPECT_EQ(ParseHexOrText(GetParam().Text), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseHexOrTextValid,
    ::testing::Values(THexCase{"str:abc", {'a', 'b', 'c'}}, THexCase{"STR:abc", {'a', 'b', 'c'}},
                      THexCase{"  text:abc \t\r\n", {'a', 'b', 'c'}},
                      THexCase{"TeXt:abc", {'a', 'b', 'c'}}, THexCase{"616263", {'a', 'b', 'c'}},
                      THexCase{" 616263\n", {'a', 'b', 'c'}},
                      // Spaces after the prefix belong to the text.
                      THexCase{"str: a", {' ', 'a'}}, THexCase{"str:\xC3\xA9", {0xC3, 0xA9}},
                      THexCase{"str:", {}}, THexCase{"", {}}, THexCase{" \t ", {}},
                      THexCase{"str:Hi There", BytesOf("Hi There")}));

TEST(ParseHexOrText, PassesOnHexFailures) {
    EXPECT_THAT([] { ParseHexOrText("abc"); }, ThrowsMessage<EVarnelError>(OddLength));
    EXPECT_THAT([] { ParseHexOrText("st:ab"); }, ThrowsMessage<EVarnelError>(OddLength));
    EXPECT_THAT([] { ParseHexOrText("s:ab"); },
                ThrowsMessage<EVarnelError>("'$s:' is not a valid integer value"));
}

TEST(BytesEqual, ComparesLengthAndContent) {
    EXPECT_TRUE(BytesEqual({}, {}));
    EXPECT_TRUE(BytesEqual({1, 2}, {1, 2}));
    EXPECT_FALSE(BytesEqual({1, 2}, {1, 3}));
    EXPECT_FALSE(BytesEqual({1, 2}, {1, 2, 0}));
    EXPECT_FALSE(BytesEqual({}, {0}));
}

TEST(TrimWhitespace, RemovesControlCharactersAndSpaces) {
    EXPECT_EQ(TrimWhitespace("\x01\t a b\r\n\x1F"), "a b");
    EXPECT_EQ(TrimWhitespace(" \n"), "");
}

struct TIndexCase {
    std::string Text;
    std::int32_t Value;
};

class ParseInt32Valid : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(ParseInt32Valid, ReadsSignedDecimal) {
    EXPECT_EQ(ParseInt32Text(GetParam().Text), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseInt32Valid,
                         ::testing::Values(TIndexCase{"3", 3}, TIndexCase{" -2 ", -2},
                                           TIndexCase{"+7", 7}, TIndexCase{"007", 7},
                                           TIndexCase{"2147483647", 2147483647},
                                           TIndexCase{"-2147483648", -2147483647 - 1}));

class ParseInt32Invalid : public ::testing::TestWithParam<std::string> {};

TEST_P(ParseInt32Invalid, NamesTheTrimmedText) {
    std::string Trimmed(TrimWhitespace(GetParam()));
    EXPECT_THAT([] { ParseInt32Text(GetParam()); },
                ThrowsMessage<EVarnelError>("'" + Trimmed + "' is not a valid integer value"));
}

INSTANTIATE_TEST_SUITE_P(Table, ParseInt32Invalid,
                         ::testing::Values("abc", "", "  ", " 12a ", "+", "-", "+-1", "--1", "1.5",
                                           "2147483648", "-2147483649", "1 2"));

} // namespace
