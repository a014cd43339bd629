// The compact value records: texts on both sides of the in-record limit,
// copies and moves that own their blocks, member removal in order, and the
// parser's value budget.

#include "support/TestSupport.h"
#include "json/JsonParser.h"
#include "json/JsonWriter.h"

#include <gtest/gtest.h>

namespace {

// The build fails if the value record grows past 16 bytes.
static_assert(sizeof(TJsonValue) == 16, "a value is one 16-byte record");

std::string Written(const TJsonValue& AValue) {
    return WriteCompactAsciiJson(AValue).value_or("<unwritable>");
}

// Strings rather than C strings, so cases can be assembled by concatenation from the texts below.
struct TRoundTripCase {
    const char* Name;
    std::string Input;
    std::string Written;
};

void PrintTo(const TRoundTripCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class CompactRoundTrip : public testing::TestWithParam<TRoundTripCase> {};

// What the earlier tree kept, the records keep: number text as written,
// member order, strings decoded and escaped again per UTF-16 code unit.
TEST_P(CompactRoundTrip, WritesWhatWasRead) {
    std::optional<TJsonValue> Value = ParseJson(GetParam().Input);
    ASSERT_TRUE(Value) << GetParam().Input;
    EXPECT_EQ(Written(*Value), GetParam().Written);
    // A copy writes the same and outlives the original.
    std::optional<TJsonValue> Copy = *Value;
    Value.reset();
    EXPECT_EQ(Written(*Copy), GetParam().Written);
}

// The lengths 14 and 15 straddle the limit and are used as both names and values; Long, at 300
// bytes, is far above it.
const std::string Text14(14, 'a'), Text15(15, 'b'), Long(300, 'c');

// 1E400 and the 23-digit integer show that number text is kept even beyond the double and int64
// ranges. The record-limit case also includes an empty name with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Json, CompactRoundTrip,
    testing::Values(
        TRoundTripCase{"NumberTextAsWritten", "[-0.5e+3,1E400,0.000,-0,12345678901234567890123]",
                       "[-0.5e+3,1E400,0.000,-0,12345678901234567890123]"},
        TRoundTripCase{"MemberOrderKept", "{\"z\":1,\"a\":2,\"m\":{\"y\":[],\"b\":{}}}",
                       "{\"z\":1,\"a\":2,\"m\":{\"y\":[],\"b\":{}}}"},
        TRoundTripCase{"Utf16Escapes", "[\"\\u00e9\",\"\\ud83d\\ude00\",\"\\u0000\\u001f\\/\"]",
                       "[\"\\u00E9\",\"\\uD83D\\uDE00\",\"\\u0000\\u001F/\"]"},
        TRoundTripCase{"RawUtf8WrittenEscaped", "\"\xC3\xA9\xE2\x82\xAC\"", "\"\\u00E9\\u20AC\""},
        TRoundTripCase{"TextsAroundTheRecordLimit",
                       "{\"" + Text14 + "\":\"" + Text15 + "\",\"" + Text15 + "\":\"" + Text14 +
                           "\",\"l\":\"" + Long + "\",\"\":\"\"}",
                       "{\"" + Text14 + "\":\"" + Text15 + "\",\"" + Text15 + "\":\"" + Text14 +
                           "\",\"l\":\"" + Long + "\",\"\":\"\"}"},
        TRoundTripCase{"LongNumberText", "[" + std::string(40, '7') + ".5]",
                       "[" + std::string(40, '7') + ".5]"},
        TRoundTripCase{"NestedAndLiterals", "[[[true,false,null]],{\"k\":[{}]}]",
                       "[[[true,false,null]],{\"k\":[{}]}]"}),
    CaseName);

// A thousand appends force repeated growth. Each text is Index % 40 x's followed by the index, so
// lengths run from short to over 40; for example, Index 537 gives 17 x's and "537", which is the
// name found at the end. Distinct suffixes keep every member name unique.
TEST(CompactValue, BuiltValuesGrowAndKeepTheirTexts) {
    TJsonValue Array = TJsonValue::Array();
    TJsonValue Object = TJsonValue::Object();
    std::string Expected = "[";
    for (int Index = 0; Index < 1000; ++Index) {
        const std::string Text = std::string(Index % 40, 'x') + std::to_string(Index);
        Array.Append(TJsonValue::String(Text));
        Object.Add(Text, TJsonValue::Integer(-Index));
        Expected += (Index ? ",\"" : "\"") + Text + "\"";
    }
    ASSERT_EQ(Array.Items().size(), 1000u);
    EXPECT_EQ(Written(Array), Expected + "]");
    ASSERT_EQ(Object.Members().size(), 1000u);
    EXPECT_EQ(Object.Members()[999].Name(), std::string(39, 'x') + "999");
    EXPECT_EQ(Object.Find(std::string(17, 'x') + "537")->Text(), "-537");
}

TEST(CompactValue, MovesLeaveNullAndAssigningAChildIntoItsParentWorks) {
    std::optional<TJsonValue> Value = ParseJson("[[\"" + Long + "\",{\"a\":[1]}],2]");
    ASSERT_TRUE(Value);
    // A moved-from value must be left as null, not in an unusable state.
    TJsonValue Moved = std::move(*Value);
    EXPECT_EQ(Value->Kind(), TJsonKind::jkNull);
    // The child's block must be taken before the parent's is released.
    Moved = std::move(Moved.Items()[0]);
    EXPECT_EQ(Written(Moved), "[\"" + Long + "\",{\"a\":[1]}]");
    // Here Items()[1] is the object {"a":[1]}, and its first member's value, a grandchild,
    // replaces the root that holds it.
    Moved = std::move(Moved.Items()[1].Members()[0].Value);
    EXPECT_EQ(Written(Moved), "[1]");
}

TEST(CompactValue, RemovingMembersKeepsTheOthersInOrder) {
    std::optional<TJsonValue> Value =
        ParseJson("{\"a\":1,\"b\":\"" + Long + "\",\"c\":[],\"d\":\"\",\"e\":{}}");
    ASSERT_TRUE(Value);
    // Only "a" and "b" sort before "c", so two members go, including the long-text one. The return
    // value is that count.
    EXPECT_EQ(Value->RemoveMembersIf(
                  [](const TJsonMember& AMember) { return AMember.Name() < std::string("c"); }),
              2u);
    EXPECT_EQ(Written(*Value), "{\"c\":[],\"d\":\"\",\"e\":{}}");
    EXPECT_TRUE(Value->Remove("d"));
    EXPECT_EQ(Written(*Value), "{\"c\":[],\"e\":{}}");
    // Add after removals still appends at the end.
    Value->Add("f", TJsonValue::String(Long));
    EXPECT_EQ(Written(*Value), "{\"c\":[],\"e\":{},\"f\":\"" + Long + "\"}");
}

// Both the long and short strings, an array and a number have no members. Remove is false, Find is
// null, and each writes back unchanged.
TEST(CompactValue, OtherKindsHaveNoMembersToRemoveOrFind) {
    for (const char* Text : {"\"a string longer than fourteen\"", "\"short\"", "[1,2]", "7"}) {
        std::optional<TJsonValue> Value = ParseJson(Text);
        ASSERT_TRUE(Value) << Text;
        EXPECT_FALSE(Value->Remove("a")) << Text;
        EXPECT_EQ(Value->Find("a"), nullptr) << Text;
        EXPECT_TRUE(Value->Members().empty()) << Text;
        EXPECT_EQ(Written(*Value), Text);
    }
}

// MaxValues is the budget given to the parser. Accepted is the expected parse result, and
// Exhausted is the flag expected on the budget afterwards.
struct TBudgetCase {
    const char* Name;
    const char* Text;
    std::size_t MaxValues;
    bool Accepted;
    bool Exhausted;
};

void PrintTo(const TBudgetCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ParseBudget : public testing::TestWithParam<TBudgetCase> {};

// Every value counts, whatever its kind; member names do not.
TEST_P(ParseBudget, CountsEveryValue) {
    const TBudgetCase& Case = GetParam();
    // The budget is passed to ParseJson and then read, so the parser's setting of Exhausted is
    // what is checked.
    TJsonBudget Budget{Case.MaxValues};
    EXPECT_EQ(ParseJson(Case.Text, Budget).has_value(), Case.Accepted);
    EXPECT_EQ(Budget.Exhausted, Case.Exhausted);
}

// "[0,0,0]" is four values, the array and three numbers, so 4 passes and 3 runs out.
// {"a":{"b":null}} is three values, two objects and a null, with names not counted. The truncated
// array fails on syntax with budget to spare, so Exhausted stays false.
INSTANTIATE_TEST_SUITE_P(
    Json, ParseBudget,
    testing::Values(TBudgetCase{"ScalarWithinOne", "42", 1, true, false},
                    TBudgetCase{"ScalarWithNone", "42", 0, false, true},
                    TBudgetCase{"ArrayExactly", "[0,0,0]", 4, true, false},
                    TBudgetCase{"ArrayOneOver", "[0,0,0]", 3, false, true},
                    TBudgetCase{"NamesNotCounted", "{\"a\":{\"b\":null}}", 3, true, false},
                    TBudgetCase{"NestedOneOver", "{\"a\":{\"b\":null}}", 2, false, true},
                    TBudgetCase{"SyntaxErrorIsNotExhaustion", "[0,0,", 100, false, false}),
    CaseName);

} // namespace
