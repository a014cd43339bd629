/*
 * Checks the hex and integer text helpers with table-driven gtest suites. Each valid table
 * compares the decoded value, and each invalid table compares the exact EVarnelError text thrown.
 * HexToBytes accepts either letter case, and BytesToHex writes upper case; the two round-trip over
 * all 256 byte values. ParseHexOrText trims the input first. It takes a case-insensitive "str:" or
 * "text:" prefix as literal bytes and otherwise sends the trimmed text to hex decoding, so it
 * reports hex errors. ParseInt32Text reads signed decimal in int32 range and names the trimmed
 * input when it fails.
 */
#include "crypto/Hex.h"

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Shared by every case whose length is odd. The length check comes before any pair is read, so "0"
// and 63 zeros both end here instead of at a bad pair.
const std::string OddLength = "Hex string must contain an even number of characters.";

// One input text and the bytes it must give. The same shape serves the HexToBytes and
// ParseHexOrText tables.
struct THexCase {
    const char* Name;
    std::string Text;
    TBytes Bytes;
};

// gtest finds this overload by argument-dependent lookup in the same anonymous namespace. It
// prints only the case name, so a failure report does not dump the whole byte vector.
void PrintTo(const THexCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class HexToBytesValid : public ::testing::TestWithParam<THexCase> {};

// Each case pins one decoding: "0aFf" gives 0x0A, 0xFF, which shows that both letter cases map to
// the same nibble values.
TEST_P(HexToBytesValid, DecodesEitherCase) {
    EXPECT_EQ(HexToBytes(GetParam().Text), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HexToBytesValid,
    ::testing::Values(THexCase{"Empty", "", {}}, THexCase{"ZeroByte", "00", {0x00}},
                      THexCase{"MixedCaseLetters", "0aFf", {0x0A, 0xFF}},
                      THexCase{"UpperThenLowerCase", "DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
                      THexCase{"DigitsOnly", "616263", {'a', 'b', 'c'}}),
    CaseName);

struct TFailureCase {
    const char* Name;
    std::string Text;
    std::string Message;
};

void PrintTo(const TFailureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class HexToBytesInvalid : public ::testing::TestWithParam<TFailureCase> {};

// The lambda captures nothing, which still works because GetParam is a static member of the gtest
// parameter interface. The expected texts quote each rejected pair with a leading $, in the same
// wording ParseInt32Text uses.
TEST_P(HexToBytesInvalid, ReportsExactMessage) {
    EXPECT_THAT([] { HexToBytes(GetParam().Text); },
                ThrowsMessage<EVarnelError>(GetParam().Message));
}

// Cases with even length reach pair checking. For example, 64 zeros plus " 0" is 66 characters, so
// the first 32 pairs pass and pair 33 (" 0") is the one reported. "str:abcd" fails on "st" because
// HexToBytes knows nothing of prefixes.
INSTANTIATE_TEST_SUITE_P(
    Table, HexToBytesInvalid,
    ::testing::Values(TFailureCase{"OneDigit", "0", OddLength},
                      TFailureCase{"OddLongDigits", std::string(63, '0'), OddLength},
                      TFailureCase{"LetterOutsideHex", "G1", "'$G1' is not a valid integer value"},
                      // The first bad pair is reported, not the first bad character's pair.
                      TFailureCase{"BadMiddlePair", "00zz11", "'$zz' is not a valid integer value"},
                      TFailureCase{"SpaceInLastPair", std::string(64, '0') + " 0",
                                   "'$ 0' is not a valid integer value"},
                      TFailureCase{"TextPrefix", "str:abcd", "'$st' is not a valid integer value"},
                      TFailureCase{"MinusSign", "-1", "'$-1' is not a valid integer value"},
                      // A non-ASCII character counts once, so "\xC3\xA9" + "0" is one pair.
                      TFailureCase{"NonAsciiPair",
                                   "\xC3\xA9"
                                   "0",
                                   "'$\xC3\xA9"
                                   "0' is not a valid integer value"},
                      TFailureCase{"NonAsciiAlone", "\xC3\xA9", OddLength}),
    CaseName);

// Each byte becomes two upper-case digits with a leading zero where needed: 0x0A gives "0A". An
// empty input gives an empty string.
TEST(BytesToHex, WritesUpperCaseWithoutSeparators) {
    EXPECT_EQ(BytesToHex({}), "");
    EXPECT_EQ(BytesToHex({0x00, 0x0A, 0xAB, 0xFF}), "000AABFF");
}

// Every value from 0 to 255 is written once, so the 512-character text covers every digit pair the
// encoder can produce.
TEST(BytesToHex, RoundTripsEveryByteValue) {
    TBytes All(256);
    for (int I = 0; I < 256; ++I)
        All[I] = static_cast<std::uint8_t>(I);
    std::string Text = BytesToHex(All);
    // No lower-case letter anywhere proves that upper case holds for all 256 values, not just the
    // sampled ones.
    EXPECT_EQ(Text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(HexToBytes(Text), All);
}

class ParseHexOrTextValid : public ::testing::TestWithParam<THexCase> {};

// Whitespace is trimmed from the whole input before the prefix is looked for. That is why trailing
// "\t\r\n" is lost while "str: a" keeps its leading space.
TEST_P(ParseHexOrTextValid, ReadsPrefixOrHex) {
    EXPECT_EQ(ParseHexOrText(GetParam().Text), GetParam().Bytes);
}

// Empty and whitespace-only inputs trim to nothing and give empty bytes without reaching the
// odd-length check. "PrefixOnly" gives empty bytes the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseHexOrTextValid,
    ::testing::Values(THexCase{"StrPrefix", "str:abc", {'a', 'b', 'c'}},
                      THexCase{"UpperCaseStrPrefix", "STR:abc", {'a', 'b', 'c'}},
                      THexCase{"TextPrefixInWhitespace", "  text:abc \t\r\n", {'a', 'b', 'c'}},
                      THexCase{"MixedCaseTextPrefix", "TeXt:abc", {'a', 'b', 'c'}},
                      THexCase{"Hex", "616263", {'a', 'b', 'c'}},
                      THexCase{"HexInWhitespace", " 616263\n", {'a', 'b', 'c'}},
                      // Spaces after the prefix belong to the text.
                      THexCase{"SpaceAfterPrefix", "str: a", {' ', 'a'}},
                      THexCase{"NonAsciiText", "str:\xC3\xA9", {0xC3, 0xA9}},
                      THexCase{"PrefixOnly", "str:", {}}, THexCase{"Empty", "", {}},
                      THexCase{"WhitespaceOnly", " \t ", {}},
                      THexCase{"SpaceInsideText", "str:Hi There", BytesOf("Hi There")}),
    CaseName);

// Without a complete prefix the text goes to hex decoding. "abc" and "st:ab" fail on odd length (3
// and 5 characters); "s:ab" has 4 characters, so its first pair "s:" is the error.
TEST(ParseHexOrText, PassesOnHexFailures) {
    EXPECT_THAT([] { ParseHexOrText("abc"); }, ThrowsMessage<EVarnelError>(OddLength));
    EXPECT_THAT([] { ParseHexOrText("st:ab"); }, ThrowsMessage<EVarnelError>(OddLength));
    EXPECT_THAT([] { ParseHexOrText("s:ab"); },
                ThrowsMessage<EVarnelError>("'$s:' is not a valid integer value"));
}

// Length counts as well as content: {1, 2} and {1, 2, 0} share a prefix but are unequal.
TEST(BytesEqual, ComparesLengthAndContent) {
    EXPECT_TRUE(BytesEqual({}, {}));
    EXPECT_TRUE(BytesEqual({1, 2}, {1, 2}));
    EXPECT_FALSE(BytesEqual({1, 2}, {1, 3}));
    EXPECT_FALSE(BytesEqual({1, 2}, {1, 2, 0}));
    EXPECT_FALSE(BytesEqual({}, {0}));
}

// Control characters such as \x01 and \x1F are stripped like spaces at both ends, while the space
// inside "a b" stays.
TEST(TrimWhitespace, RemovesControlCharactersAndSpaces) {
    EXPECT_EQ(TrimWhitespace("\x01\t a b\r\n\x1F"), "a b");
    EXPECT_EQ(TrimWhitespace(" \n"), "");
}

struct TIndexCase {
    const char* Name;
    std::string Text;
    std::int32_t Value;
};

void PrintTo(const TIndexCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ParseInt32Valid : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(ParseInt32Valid, ReadsSignedDecimal) {
    EXPECT_EQ(ParseInt32Text(GetParam().Text), GetParam().Value);
}

// The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in int, so
// negating it would not give an int32 value.
INSTANTIATE_TEST_SUITE_P(Table, ParseInt32Valid,
                         ::testing::Values(TIndexCase{"OneDigit", "3", 3},
                                           TIndexCase{"NegativeInSpaces", " -2 ", -2},
                                           TIndexCase{"PlusSign", "+7", 7},
                                           TIndexCase{"LeadingZeros", "007", 7},
                                           TIndexCase{"Int32Max", "2147483647", 2147483647},
                                           TIndexCase{"Int32Min", "-2147483648", -2147483647 - 1}),
                         CaseName);

class ParseInt32Invalid : public ::testing::TestWithParam<std::string> {};

// The expected text is built from the trimmed input, so " 12a " must be reported as '12a' and "  "
// as ''.
TEST_P(ParseInt32Invalid, NamesTheTrimmedText) {
    std::string Trimmed(TrimWhitespace(GetParam()));
    EXPECT_THAT([] { ParseInt32Text(GetParam()); },
                ThrowsMessage<EVarnelError>("'" + Trimmed + "' is not a valid integer value"));
}

// The range limits are one past each end: 2147483648 and -2147483649. "1 2" fails because only the
// outer whitespace is trimmed. Sign-only and doubled-sign inputs are rejected as well.
INSTANTIATE_TEST_SUITE_P(Table, ParseInt32Invalid,
                         ::testing::Values("abc", "", "  ", " 12a ", "+", "-", "+-1", "--1", "1.5",
                                           "2147483648", "-2147483649", "1 2"));

} // namespace
