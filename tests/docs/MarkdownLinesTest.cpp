/*
 * Checks the line handling that rendering relies on. JoinParagraphLines joins continuation lines
 * into their paragraph with one space and ends every output line with CRLF. It leaves heading,
 * bullet, numbered and fence lines, blank lines and lines inside a fence as they are.
 * SplitMarkdownLines accepts CRLF, CR and LF breaks. Further tests check that TPcreRegex reports a
 * pattern that does not compile, and that MatchAll walks a UTF-8 subject in byte offsets without
 * overlaps.
 */
#include "docs/MarkdownLines.h"
#include "docs/PcreRegex.h"
#include "docs/TMarkdownRenderer.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
struct TJoinCase {
    const char* Name;
    const char* Markdown;
    const char* Joined;
};

void PrintTo(const TJoinCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// ContinuationIsTrimmed: the first line keeps its trailing whitespace, and the next loses both
// ends, so "a \t" + " " + "b" gives "a \t b". Five hash marks do not make a heading, so that line
// is joined like text.
const TJoinCase JoinCases[] = {
    {"Empty", "", ""},
    {"OnlyFinalBreak", "a\n", "a\r\n"},
    {"ParagraphBecomesOneLine", "a\nb\nc", "a b c\r\n"},
    {"ContinuationIsTrimmed", "a \t\n\t b ", "a \t b\r\n"},
    {"BlankLineKept", "a\n\nb", "a\r\n\r\nb\r\n"},
    {"WhitespaceLineIsBlank", "a\n \t\nb", "a\r\n \t\r\nb\r\n"},
    {"HeadingStartsParagraph", "# H\ntext\nmore", "# H\r\ntext more\r\n"},
    {"BulletContinued", "- item\n  more", "- item more\r\n"},
    {"NumberedContinued", "1. x\ny", "1. x y\r\n"},
    {"BlockStartsNotJoined", "text\n- b\n2. n\n## h", "text\r\n- b\r\n2. n\r\n## h\r\n"},
    {"FiveMarksContinue", "#####x\ny", "#####x y\r\n"},
    {"FencedLinesUnchanged", "```\na\n  b\n\n```", "```\r\na\r\n  b\r\n\r\n```\r\n"},
    {"FenceNotJoinedToText", "text\n```js\ncode\n```", "text\r\n```js\r\ncode\r\n```\r\n"},
    {"LineAfterClosingFenceStandsAlone", "```\ncode\n```\nafter\nmore",
     "```\r\ncode\r\n```\r\nafter more\r\n"},
    {"AllLineBreakKinds", "a\r\nb\rc\nd", "a b c d\r\n"},
    {"BlankLinesAtEnd", "a\n\n\n", "a\r\n\r\n\r\n"},
};

class ParagraphJoining : public testing::TestWithParam<TJoinCase> {};
} // namespace

TEST_P(ParagraphJoining, JoinsContinuationLines) {
    EXPECT_EQ(TMarkdownRenderer::JoinParagraphLines(GetParam().Markdown), GetParam().Joined);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParagraphJoining, testing::ValuesIn(JoinCases), CaseName);

TEST(SplitMarkdownLines, FinalBreakAddsNoLine) {
    // A final break ends the last line rather than starting a new one. "\n" therefore gives one
    // empty line, and "" gives none. A lone CR also breaks a line.
    EXPECT_EQ(SplitMarkdownLines("a\r\n\rb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitMarkdownLines("\n"), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitMarkdownLines("").empty());
}

TEST(PcreRegex, InvalidPatternIsReported) {
    EXPECT_THAT([] { TPcreRegex("(unclosed"); },
                ThrowsMessage<EVarnelError>("Regular expression \"(unclosed\" does not compile at "
                                            "offset 9: missing closing parenthesis"));
}

TEST(PcreRegex, MatchAllFindsNonOverlappingMatchesInOrder) {
    // "aa" matches at 0 with group 1 "a". The a at 2 cannot pair with the b after it, so (b)
    // matches at 3, leaving group 1 empty. ä takes bytes 4 and 5, so the last b starts at 6.
    const TPcreRegex Pairs("(a)a|(b)");
    const std::string Subject = "aaab\xC3\xA4"
                                "b";
    std::vector<std::string> Found;
    for (const TRegexMatch& Match : Pairs.MatchAll(Subject))
        Found.push_back(std::to_string(Match.Start()) + ":" + std::string(Match.Group()) + ":" +
                        std::string(Match.Group(1)));
    EXPECT_EQ(Found, (std::vector<std::string>{"0:aa:a", "3:b:", "6:b:"}));
}

TEST(PcreRegex, EmptyMatchesAdvanceByWholeCharacters) {
    // The empty match is found at byte offsets 0, 2 and 4, which makes 3. Stepping by one byte
    // would also stop inside each two-byte ä.
    const TPcreRegex Empty("x*");
    EXPECT_EQ(Empty.MatchAll("\xC3\xA4\xC3\xA4").size(), 3u);
}
