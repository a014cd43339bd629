/*
 * Checks that Utf8ToUtf16 and Utf16ToUtf8 convert texts with every UTF-8 sequence length both
 * ways, up to the last code point. Each must answer nothing for malformed input: stray, truncated
 * or overlong bytes, encoded surrogates, values above U+10FFFF, and lone or swapped surrogates.
 */
#include "json/Utf16Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16Text, ConvertsEveryPlaneBothWays) {
    const std::string Utf8 = "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    const std::u16string Utf16 = u"A\u00E9\u20AC\uFFFF\U0001F600\U0010FFFF";
    EXPECT_EQ(Utf8ToUtf16(Utf8), Utf16);
    EXPECT_EQ(Utf16ToUtf8(Utf16), Utf8);
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(Utf16Text, RefusesMalformedUtf8) {
    for (const char* Bad :
         {"\x80", "\xC3", "\xC3(", "\xC0\x80", "\xE0\x80\x80", "\xF0\x80\x80\x80", "\xED\xA0\x80",
          "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "ok\xE2\x82"}) {
        EXPECT_FALSE(Utf8ToUtf16(Bad).has_value()) << testing::PrintToString(Bad);
    }
}

TEST(Utf16Text, RefusesLoneSurrogates) {
    // Each array ends in 0, so only the characters before it are read as the text.
    const char16_t High[] = {0xD800, 0};
    const char16_t Low[] = {u'a', 0xDC00, 0};
    const char16_t Swapped[] = {0xDC00, 0xD800, 0};
    for (const char16_t* Bad : {High, Low, Swapped}) {
        EXPECT_FALSE(Utf16ToUtf8(Bad).has_value());
    }
}

} // namespace
