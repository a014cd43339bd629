// Texts from a container shown on a terminal or in the log: every control
// that could move the cursor, paint, break the line or reorder it is
// escaped; everything else passes unchanged.

#include "platform/DisplayText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TEscapeCase {
    const char* Name;
    std::string Text;
    std::string Shown;
};

void PrintTo(const TEscapeCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class DisplayText : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(DisplayText, EscapesControlsOnly) {
    EXPECT_EQ(EscapeControlCharacters(GetParam().Text), GetParam().Shown);
}

const TEscapeCase EscapeCases[] = {
    {"PlainAscii", "Alice <alice@example.org> | kid 0A1B", "Alice <alice@example.org> | kid 0A1B"},
    {"Empty", "", ""},
    {"LineBreaksAndTab", "a\nb\rc\td", "a\\nb\\rc\\td"},
    {"AnsiColourAndClearScreen", "\x1B[31mred\x1B[2J", "\\x1B[31mred\\x1B[2J"},
    {"WindowTitleOsc", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
    {"NulAndUnitSeparatorAndDel", std::string("a\0b\x1F\x7F", 5), "a\\x00b\\x1F\\x7F"},
    {"C1ControlsAsCodePoints",
     "\xC2\x9B"
     "31m\xC2\x85",
     "\\u009B31m\\u0085"},
    {"LineAndParagraphSeparators",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9",
     "a\\u2028b\\u2029"},
    {"BidiOverrideAndIsolate", "\xE2\x80\xAEtxt.exe\xE2\x81\xA6", "\\u202Etxt.exe\\u2066"},
    {"LettersOutsideAsciiStay", "Zo\xC3\xAB \xE5\x8C\x97 \xF0\x9F\x94\x92",
     "Zo\xC3\xAB \xE5\x8C\x97 \xF0\x9F\x94\x92"},
    {"BrokenUtf8AsBytes",
     "a\x9B"
     "b\xC3",
     "a\\x9Bb\\xC3"},
    {"OverlongSlashAsBytes", "\xC0\xAF", "\\xC0\\xAF"},
    {"EncodedSurrogateAsBytes", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"BackslashStays", "C:\\x1B", "C:\\x1B"},
};

INSTANTIATE_TEST_SUITE_P(Texts, DisplayText, ::testing::ValuesIn(EscapeCases), CaseName);

// Whatever the input, the result is printable ASCII or well-formed UTF-8
// without a single control byte.
TEST(DisplayText, NoByteValueSurvivesAsAControl) {
    std::string Every;
    for (int Byte = 0; Byte < 256; ++Byte)
        Every += static_cast<char>(Byte);
    for (char C : EscapeControlCharacters(Every)) {
        const auto Byte = static_cast<unsigned char>(C);
        EXPECT_TRUE(Byte >= 0x20 && Byte != 0x7F && Byte < 0x80) << int(Byte);
    }
}

} // namespace
