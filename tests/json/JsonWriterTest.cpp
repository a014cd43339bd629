/*
 * Tests AppendAsciiJsonString and WriteCompactAsciiJson. The string writer must turn UTF-8 into an
 * ASCII JSON string, escaping controls and non-ASCII characters per UTF-16 code unit in uppercase
 * hex. It uses short escapes where JSON has them and returns false on malformed UTF-8. The value
 * writer must write every kind without whitespace and answer nothing if any name or string in the
 * tree is malformed.
 */
#include "json/JsonWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TEscapeCase {
    const char* Name;
    std::string Utf8;
    const char* Written;
};

void PrintTo(const TEscapeCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class AsciiString : public testing::TestWithParam<TEscapeCase> {};

TEST_P(AsciiString, EscapesEachCodeUnit) {
    std::string Out;
    ASSERT_TRUE(AppendAsciiJsonString(Out, GetParam().Utf8));
    EXPECT_EQ(Out, GetParam().Written);
}

// Slash and DEL stay raw, since only controls below 0x20, quote and backslash need escaping in
// ASCII output. Characters above the basic plane become a surrogate pair of escapes.
INSTANTIATE_TEST_SUITE_P(
    Table, AsciiString,
    testing::Values(TEscapeCase{"Empty", "", "\"\""}, TEscapeCase{"Quote", "\"", "\"\\\"\""},
                    TEscapeCase{"Backslash", "\\", "\"\\\\\""},
                    TEscapeCase{"ShortEscapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
                    TEscapeCase{"Nul", std::string(1, '\0'), "\"\\u0000\""},
                    TEscapeCase{"OtherControls", "\x01\x0B\x1F", "\"\\u0001\\u000B\\u001F\""},
                    TEscapeCase{"Slash", "a/b", "\"a/b\""},
                    TEscapeCase{"Delete", "\x7F", "\"\x7F\""},
                    TEscapeCase{"FirstNonAscii", "\xC2\x80", "\"\\u0080\""},
                    TEscapeCase{"Accented", "caf\xC3\xA9", "\"caf\\u00E9\""},
                    TEscapeCase{"LastOfBasicPlane", "\xEF\xBF\xBF", "\"\\uFFFF\""},
                    TEscapeCase{"PrivateUse", "\xEE\x80\x80", "\"\\uE000\""},
                    TEscapeCase{"SurrogatePair", "\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
                    TEscapeCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", "\"\\uDBFF\\uDFFF\""}),
    CaseName);

// Only the refusal is checked; what Out holds after a failure is not.
TEST(AsciiString, RefusesMalformedUtf8) {
    for (const char* Bad : {"\xFF", "a\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
        std::string Out;
        EXPECT_FALSE(AppendAsciiJsonString(Out, Bad)) << Bad;
    }
}

TEST(CompactWriter, WritesEveryKindWithoutWhitespace) {
    TJsonValue Root = TJsonValue::Object();
    TJsonValue Items = TJsonValue::Array();
    Items.Append(TJsonValue::Null());
    Items.Append(TJsonValue::Boolean(true));
    Items.Append(TJsonValue::Boolean(false));
    Items.Append(TJsonValue::Number("1.50"));
    Items.Append(TJsonValue::Integer(-9));
    // Items is moved into the object and not used afterwards.
    Root.Add("z\xC3\xA9", std::move(Items));
    Root.Add("a", TJsonValue::Object());
    Root.Add("s", TJsonValue::String("x y"));
    EXPECT_EQ(WriteCompactAsciiJson(Root),
              "{\"z\\u00E9\":[null,true,false,1.50,-9],\"a\":{},\"s\":\"x y\"}");
}

// The malformed item comes after a valid one, showing that a fault anywhere refuses the whole
// write.
TEST(CompactWriter, RefusesMalformedNamesAndValues) {
    TJsonValue BadName = TJsonValue::Object();
    BadName.Add("\xFF", TJsonValue::Null());
    EXPECT_FALSE(WriteCompactAsciiJson(BadName).has_value());

    TJsonValue BadItem = TJsonValue::Array();
    BadItem.Append(TJsonValue::String("ok"));
    BadItem.Append(TJsonValue::String("\xC3"));
    EXPECT_FALSE(WriteCompactAsciiJson(BadItem).has_value());
}

} // namespace
