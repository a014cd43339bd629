/*
 * Runs TTDFCryptoEngine::GetCanonicalJSON over example documents and checks both the exact
 * canonical text and that feeding that text back in returns it unchanged. Judging by the expected
 * outputs, members are sorted by UTF-16 code unit, whitespace between tokens is removed, escapes
 * that are not required become raw UTF-8, and arrays keep their order. Every rejected input must
 * throw EVarnelError with one fixed message, whatever the defect.
 */
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Turns the returned bytes into text so that results compare as strings.
std::string Canonical(const std::string& AJson) {
    return TextOf(TTDFCryptoEngine::GetCanonicalJSON(AJson));
}

// One example, where Expected must be the exact output for Input and must also map to itself.
struct TCanonicalCase {
    const char* Name;
    std::string Input;
    std::string Expected;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TCanonicalCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class CanonicalJson : public testing::TestWithParam<TCanonicalCase> {};

TEST_P(CanonicalJson, WritesTheCanonicalForm) {
    EXPECT_EQ(Canonical(GetParam().Input), GetParam().Expected);
    // The canonical form is a fixed point.
    EXPECT_EQ(Canonical(GetParam().Expected), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CanonicalJson,
    testing::Values(
        TCanonicalCase{"SortsMembersAndDropsWhitespace",
                       "{\n  \"b\" : 1,\r\n\t\"a\" : [ true , null ]\n}",
                       "{\"a\":[true,null],\"b\":1}"},
        TCanonicalCase{"SortsByCodeUnit", "{\"\\u00e9\":4,\"aa\":3,\"a\":2,\"B\":1}",
                       "{\"B\":1,\"a\":2,\"aa\":3,\"\xC3\xA9\":4}"},
        // Supplementary characters sort by their high surrogate, before U+E000..U+FFFF.
        TCanonicalCase{
            "Rfc8785SortingExample",
            "{\"\\u20ac\":\"Euro Sign\",\"\\r\":\"Carriage Return\","
            "\"\\ufb33\":\"Hebrew Letter Dalet With Dagesh\",\"1\":\"One\","
            "\"\\ud83d\\ude00\":\"Emoji: Grinning Face\",\"\\u0080\":\"Control\","
            "\"\\u00f6\":\"Latin Small Letter O With Diaeresis\"}",
            "{\"\\r\":\"Carriage Return\",\"1\":\"One\",\"\xC2\x80\":\"Control\","
            "\"\xC3\xB6\":\"Latin Small Letter O With Diaeresis\","
            "\"\xE2\x82\xAC\":\"Euro Sign\",\"\xF0\x9F\x98\x80\":\"Emoji: Grinning Face\","
            "\"\xEF\xAC\xB3\":\"Hebrew Letter Dalet With Dagesh\"}"},
        // Numbers keep their written form rather than ECMAScript's shortest one.
        TCanonicalCase{"Rfc8785ValueExampleWithNumbersAsWritten",
                       "{\n  \"numbers\": [333333333.33333329, 1E30, 4.50, 2e-3, "
                       "0.000000000000000000000000001],\n  \"string\": "
                       "\"\\u20ac$\\u000F\\u000aA'\\u0042\\u0022\\u005c\\\\\\\"\\/\",\n"
                       "  \"literals\": [null, true, false]\n}",
                       "{\"literals\":[null,true,false],\"numbers\":[333333333.33333329,1E30,4.50,"
                       "2e-3,0.000000000000000000000000001],\"string\":\"\xE2\x82\xAC$\\u000f\\nA'"
                       "B\\\"\\\\\\\\\\\"/\"}"},
        TCanonicalCase{"NumbersAsWritten", "[1.50, 1E3, -0, 10, 0.1e+01]",
                       "[1.50,1E3,-0,10,0.1e+01]"},
        TCanonicalCase{
            "MinimalStringEscapes",
            "[\"x\\ny\\u001F\\u00e9\", \"\\b\\t\\f\\r\\u0000\\u0001\", "
            "\"\\/\\u007f\\\"\\\\\"]",
            "[\"x\\ny\\u001f\xC3\xA9\",\"\\b\\t\\f\\r\\u0000\\u0001\",\"/\x7F\\\"\\\\\"]"},
        TCanonicalCase{"NestedObjectsSortedArraysKept",
                       "{\"z\":[{\"d\":1,\"c\":2},[3,1,2]],\"y\":{\"b\":{},\"a\":[]}}",
                       "{\"y\":{\"a\":[],\"b\":{}},\"z\":[{\"c\":2,\"d\":1},[3,1,2]]}"},
        TCanonicalCase{"LeadingAndTrailingWhitespace", " \r\n\t{\"a\":\"\"} \n", "{\"a\":\"\"}"},
        TCanonicalCase{"TopLevelScalar", "  \"\\u00E9\" ", "\"\xC3\xA9\""},
        TCanonicalCase{"PrefixSortsFirst", "{\"ab\":1,\"a\":2,\"\":3}",
                       "{\"\":3,\"a\":2,\"ab\":1}"}),
    CaseName);

class CanonicalJsonInvalid : public testing::TestWithParam<std::string> {};

TEST_P(CanonicalJsonInvalid, FailsWithTheInvalidJsonMessage) {
    // ThrowsMessage compares the whole message, so every kind of failure must yield this same
    // text.
    EXPECT_THAT([] { TTDFCryptoEngine::GetCanonicalJSON(GetParam()); },
                ThrowsMessage<EVarnelError>("JSON canonicalization failed: invalid JSON."));
}

// The rejected inputs are empty or blank text, trailing content or a second value, unterminated
// containers, a leading zero, a repeated member name, a lone high surrogate escape, invalid UTF-8
// inside a string, an unquoted name, a trailing comma, and arrays nested 200 deep.
INSTANTIATE_TEST_SUITE_P(Inputs, CanonicalJsonInvalid,
                         testing::Values("", "   ", "{\"a\":1}x", "{\"a\":1}{}", "{\"a\":1", "[1,2",
                                         "{\"a\":01}", "{\"a\":1,\"a\":2}", "[\"\\ud800\"]",
                                         "[\"\xC3\"]", "{a:1}", "[1,]",
                                         std::string(200, '[') + std::string(200, ']')));

} // namespace
