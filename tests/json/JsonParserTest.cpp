/*
 * Tests ParseJson by checking either that it answers nothing or that writing the parsed value back
 * with WriteCompactAsciiJson gives an expected compact ASCII text. Rewrite chains the two calls,
 * so most valid cases check parser and writer together: whitespace dropped, member order and
 * number text kept, strings decoded and escaped again. Invalid cases cover syntax, malformed
 * UTF-8, bad surrogate escapes, repeated member names and nesting beyond MaxJsonDepth. Further
 * tests check integer reading, string decoding, member lookup and editing, and a seeded mutation
 * loop that requires every accepted text to round-trip.
 */
#include "json/JsonParser.h"
#include "support/TestSupport.h"
#include "json/JsonWriter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Gives "<invalid>" when parsing fails and "<unwritable>" when the writer refuses the value. A
// failing expectation therefore shows which of the two stages refused, and neither marker can
// match a real compact rewrite.
std::string Rewrite(std::string_view AText) {
    std::optional<TJsonValue> Value = ParseJson(AText);
    if (!Value) {
        return "<invalid>";
    }
    return WriteCompactAsciiJson(*Value).value_or("<unwritable>");
}

// One valid document: a label for the test name, the input text and its expected compact rewrite.
struct TValidCase {
    const char* Name;
    const char* Input;
    const char* Written;
};

// gtest finds this overload by argument lookup, so failure messages show the case name instead of
// the struct's raw bytes.
void PrintTo(const TValidCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ParseValid : public testing::TestWithParam<TValidCase> {};

// The input is streamed after the comparison so a failure shows the original text beside the two
// rewrites.
TEST_P(ParseValid, ReadsValueAndKeepsOrderAndNumberText) {
    EXPECT_EQ(Rewrite(GetParam().Input), GetParam().Written) << GetParam().Input;
}

// UnicodeEscapes shows that an escaped ASCII letter comes back raw while other escapes come back
// in uppercase hex. ShortEscapes shows that an escaped slash is written plainly. RawUtf8 shows
// that raw UTF-8 input is written as escapes, with a surrogate pair for the character beyond the
// basic plane. SameNameInOtherObjects confirms that the repeated-name check applies within one
// object only.
INSTANTIATE_TEST_SUITE_P(
    Json, ParseValid,
    testing::Values(
        TValidCase{"WhitespaceAndMemberOrder",
                   " {\"b\" : [1, -0.5e+3, true,false,null] ,\"a\":{}}\r\n\t", //
                   "{\"b\":[1,-0.5e+3,true,false,null],\"a\":{}}"},
        TValidCase{"EmptyArray", "[]", "[]"}, TValidCase{"EmptyObject", "{}", "{}"},
        TValidCase{"NestedEmpties", "[[],[{}]]", "[[],[{}]]"},
        TValidCase{"TrailingZero", "1.50", "1.50"}, TValidCase{"UpperCaseExponent", "1E3", "1E3"},
        TValidCase{"NegativeZero", "-0", "-0"},
        TValidCase{"ZeroFractionAndExponent", "0.0e-0", "0.0e-0"},
        TValidCase{"TrueInSpaces", " true ", "true"}, TValidCase{"Null", "null", "null"},
        TValidCase{"EmptyString", "\"\"", "\"\""},
        TValidCase{"ShortEscapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
                   "\"\\\"\\\\/\\b\\f\\n\\r\\t\""},
        TValidCase{"UnicodeEscapes", "\"\\u0041\\u00e9\\u00E9\"", "\"A\\u00E9\\u00E9\""},
        TValidCase{"EscapedSurrogatePair", "\"\\ud83d\\ude00\"", "\"\\uD83D\\uDE00\""},
        TValidCase{"RawUtf8", "\"\xF0\x9F\x98\x80 \xC3\xA9\"", "\"\\uD83D\\uDE00 \\u00E9\""},
        TValidCase{"EscapedNul", "\"\\u0000\"", "\"\\u0000\""},
        TValidCase{"SameNameInOtherObjects", "{\"a\":{\"a\":1},\"b\":{\"a\":2}}",
                   "{\"a\":{\"a\":1},\"b\":{\"a\":2}}"}),
    CaseName);

// The parameter is a std::string so inputs built with an explicit length keep their embedded NUL
// bytes.
class ParseInvalid : public testing::TestWithParam<std::string> {};

TEST_P(ParseInvalid, AnswersNothing) {
    EXPECT_FALSE(ParseJson(GetParam()).has_value()) << GetParam();
}

// Covers empty and blank input, unbalanced brackets, and trailing or leading commas. It also
// covers single quotes, content after the value, leading zeros, incomplete numbers, non-JSON
// literals and raw control characters inside strings. The length-3 string keeps a NUL after a
// complete object, which must also be refused.
INSTANTIATE_TEST_SUITE_P(Syntax, ParseInvalid,
                         testing::Values("", " ", "{", "}", "[", "[1,]", "[,1]", "{\"a\":1,}",
                                         "{\"a\" 1}", "{\"a\"}", "{1:2}", "{'a':1}", "{\"a\":1} x",
                                         "[1] [2]", "{\"a\":1}}", "01", "-01", "1.", ".5", "-",
                                         "1e", "1e+", "+1", "0x10", "NaN", "Infinity", "tru", "nul",
                                         "True", "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"",
                                         "\"a\nb\"", "\"a\tb\"", std::string("\"a\0b\"", 5),
                                         std::string("{}\0", 3), "// c\n{}"));

// After the raw-byte cases come surrogate escapes used wrongly: a high one alone, a low one alone,
// a high one followed by a non-surrogate escape or by a plain character, and a low one before a
// high one.
INSTANTIATE_TEST_SUITE_P(Encoding, ParseInvalid,
                         testing::Values("\"\xFF\"",             // not UTF-8 at all
                                         "\"\xC0\xAF\"",         // overlong solidus
                                         "\"\xED\xA0\x80\"",     // encoded surrogate
                                         "\"\xF4\x90\x80\x80\"", // above U+10FFFF
                                         "\"\xC3\"",             // truncated sequence
                                         "\xEF\xBB\xBF{}",       // byte-order mark
                                         "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
                                         "\"\\ud800x\"", "\"\\udc00\\ud800\""));

// Repeated names would let two readers of one document see different values.
INSTANTIATE_TEST_SUITE_P(RepeatedNames, ParseInvalid,
                         testing::Values("{\"a\":1,\"a\":1}", "{\"a\":1,\"b\":2,\"a\":3}",
                                         "{\"a\":1,\"\\u0061\":2}", "[{\"x\":{\"k\":1,\"k\":2}}]"));

// Writes ACount members named m0 upward, each valued by its index, then one more member named
// after ARepeatedIndex. For example, (3, 0) gives {"m0":0,"m1":1,"m2":2,"m0":0}. An index equal to
// ACount gives a fresh name and so a valid object.
std::string ObjectWithNames(int ACount, int ARepeatedIndex) {
    std::string Text = "{";
    for (int Index = 0; Index < ACount; ++Index) {
        Text += "\"m" + std::to_string(Index) + "\":" + std::to_string(Index) + ",";
    }
    return Text + "\"m" + std::to_string(ARepeatedIndex) + "\":0}";
}

// For each size, the repeat is either the first name or a middle one, and the fresh-name object is
// the control that must still parse.
TEST(ParseRepeatedNames, FoundInSmallAndLargeObjects) {
    for (int Count : {3, 16, 40, 500}) {
        EXPECT_FALSE(ParseJson(ObjectWithNames(Count, 0)).has_value()) << Count;
        EXPECT_FALSE(ParseJson(ObjectWithNames(Count, Count / 2)).has_value()) << Count;
        EXPECT_TRUE(ParseJson(ObjectWithNames(Count, Count)).has_value()) << Count;
    }
}

// For example, Nested(3, '[', ']') gives "[[[]]]".
std::string Nested(int ADepth, char AOpen, char AClose) {
    return std::string(ADepth, AOpen) + std::string(ADepth, AClose);
}

// The innermost empty array counts as a level, so MaxJsonDepth opening brackets pass and one more
// fails.
TEST(ParseDepth, AcceptsUpToTheLimitAndRejectsBeyond) {
    EXPECT_TRUE(ParseJson(Nested(MaxJsonDepth, '[', ']')).has_value());
    EXPECT_FALSE(ParseJson(Nested(MaxJsonDepth + 1, '[', ']')).has_value());

    // Builds MaxJsonDepth + 1 nested objects, each opened with a member named "a" and all closed
    // in turn, so the limit is shown to apply to objects as well as arrays.
    std::string Objects;
    for (int Level = 0; Level < MaxJsonDepth + 1; ++Level) {
        Objects += "{\"a\":";
    }
    Objects += "1" + std::string(MaxJsonDepth + 1, '}');
    EXPECT_FALSE(ParseJson(Objects).has_value());
    // Deep hostile input is refused quickly instead of exhausting the stack.
    EXPECT_FALSE(ParseJson(std::string(1000000, '[')).has_value());
}

// Text() keeps the number as written, including "-0". AsInteger answers only for text without
// fraction or exponent that fits int64. That is why "1.0" and "1e2" give nothing though their
// values are whole, and why INT64_MAX + 1 gives nothing while INT64_MIN is read.
TEST(ParseValue, KeepsNumbersAsWrittenAndReadsIntegers) {
    struct TCase {
        const char* Text;
        std::optional<std::int64_t> Integer;
    } Cases[] = {{"42", 42},
                 {"-7", -7},
                 {"0", 0},
                 {"-0", 0},
                 {"1.0", std::nullopt},
                 {"1e2", std::nullopt},
                 {"9223372036854775807", INT64_MAX},
                 {"-9223372036854775808", INT64_MIN},
                 {"9223372036854775808", std::nullopt}};
    for (const TCase& Case : Cases) {
        std::optional<TJsonValue> Value = ParseJson(Case.Text);
        ASSERT_TRUE(Value && Value->IsNumber()) << Case.Text;
        EXPECT_EQ(Value->Text(), Case.Text);
        EXPECT_EQ(Value->AsInteger(), Case.Integer) << Case.Text;
    }
    // A string holding digits is not a number, so it has no integer reading.
    EXPECT_FALSE(ParseJson("\"42\"")->AsInteger().has_value());
}

TEST(ParseValue, DecodesStringsToUtf8) {
    std::optional<TJsonValue> Value = ParseJson("\"\\u00e9\\ud83d\\ude00\\/\\u0000\"");
    ASSERT_TRUE(Value && Value->IsString());
    EXPECT_EQ(Value->Text(), std::string("\xC3\xA9\xF0\x9F\x98\x80/\0", 8));
}

// Find answers a pointer, null for an absent name. Remove is true only the first time. Add appends
// after the members left in place.
TEST(ObjectMembers, FindRemoveAndAddKeepOrder) {
    std::optional<TJsonValue> Value = ParseJson("{\"z\":1,\"y\":\"t\",\"x\":[2]}");
    ASSERT_TRUE(Value);
    ASSERT_NE(Value->Find("y"), nullptr);
    EXPECT_EQ(Value->Find("y")->Text(), "t");
    EXPECT_EQ(Value->Find("w"), nullptr);
    EXPECT_TRUE(Value->Remove("y"));
    EXPECT_FALSE(Value->Remove("y"));
    Value->Add("a", TJsonValue::Integer(-3));
    EXPECT_EQ(WriteCompactAsciiJson(*Value), "{\"z\":1,\"x\":[2],\"a\":-3}");
}

// Byte-level mutations of a realistic document: the parser must never crash,
// and whatever it accepts must write back to text that parses to the same.
TEST(ParseRobustness, MutatedDocumentsNeverCrashAndRoundTrip) {
    // The seed holds every value kind and every escape form, so mutations reach each branch of the
    // parser.
    const std::string Seed =
        "{\"a\":[1,-2.5e3,true,false,null,\"x\\u00e9\\ud83d\\ude00\"],\"b\":{\"c\":\"\\n\"}}";
    // A fixed seed makes every round reproducible, so a failure printed with its text can be rerun
    // exactly.
    std::mt19937 Random(12345);
    int Accepted = 0;
    for (int Round = 0; Round < 20000; ++Round) {
        std::string Text = Seed;
        // Each round makes between one and four edits.
        const int Edits = 1 + static_cast<int>(Random() % 4);
        for (int Edit = 0; Edit < Edits; ++Edit) {
            // The modulo needs a non-empty text, which the reset below guarantees.
            const std::size_t At = Random() % Text.size();
            switch (Random() % 3) {
            case 0:
                Text[At] = static_cast<char>(Random() % 256);
                break;
            case 1:
                Text.erase(At, 1);
                break;
            default:
                // The inserted byte comes from 11 structural and escape characters, so mutants
                // stay close to valid JSON more often than random bytes would.
                Text.insert(At, 1, "{}[],:\"\\u0e"[Random() % 11]);
            }
            // An erase can empty the text; a single space keeps the next position's modulo away
            // from zero.
            if (Text.empty()) {
                Text = " ";
            }
        }
        std::optional<TJsonValue> Value = ParseJson(Text);
        if (!Value) {
            continue;
        }
        ++Accepted;
        // An accepted value must be writable, and its written text must parse and rewrite to
        // itself, so the writer's output is a fixed point.
        std::optional<std::string> Written = WriteCompactAsciiJson(*Value);
        ASSERT_TRUE(Written) << Text;
        EXPECT_EQ(Rewrite(*Written), *Written) << Text;
    }
    // This proves the round-trip check actually ran rather than every mutant being refused.
    EXPECT_GT(Accepted, 0);
}

} // namespace
