/*
 * Renders each markdown case into the fixture's view and reads the document back as runs of
 * equally formatted text. Each run holds text, first font family, rounded point size, bold, italic
 * and underline, and a colour role. Expected runs come from small builders for body text,
 * headings, code spans, code lines and links. RoleOf maps colours by comparing them with the
 * renderer's Navy and Maroon constants and the view's palette. Further tests check that a new
 * rendering replaces the old content and returns to the top, and that missing font families fall
 * back by kind.
 */
#include "DocViewFixture.h"
#include "support/EvenAdvance.h"
#include "support/TestSupport.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <ostream>
#include <vector>

namespace {
enum TColorRole { crWindowText, crHighlight, crNavy, crMaroon, crOther };

// One run of equally formatted text as the view holds it; a line break is a
// run of its own with the text "\n" and no format.
struct TRun {
    QString Text;
    QString Font;
    // Rounded point size of the format.
    int Size = 0;
    TFontStyles Style = fsNone;
    TColorRole Color = crOther;
    bool operator==(const TRun&) const = default;
};

void PrintTo(const TRun& ARun, std::ostream* AOut) {
    if (ARun.Text == "\n") {
        *AOut << "<break>";
        return;
    }
    *AOut << '"' << ARun.Text.toStdString() << "\" " << ARun.Font.toStdString() << ' ' << ARun.Size
          << " style " << ARun.Style << " colour " << ARun.Color;
}

// Its empty font, size 0 and crOther never appear in a format run, so a break cannot merge with
// text.
const TRun Break{"\n", {}};
TRun Text(QString AText, TFontStyles AStyle = fsNone) {
    // Body text is 10-point Segoe UI in the palette's text colour.
    return {AText, "Segoe UI", 10, AStyle, crWindowText};
}
TRun Heading(int ALevel, QString AText, TFontStyles AExtra = fsNone) {
    // Indexed by level minus one, so ALevel must be 1 to 4; level 1 is 16 points and level 4 is
    // 11.
    const int Sizes[] = {16, 14, 12, 11};
    return {AText, "Segoe UI", Sizes[ALevel - 1], fsBold | AExtra, crNavy};
}
// Code spans default to 9 points; inside a level-2 heading the cases expect 13.
TRun Span(QString AText, int ASize = 9) {
    return {AText, "Consolas", ASize, fsNone, crMaroon};
}
TRun CodeLine(QString AText) {
    return {AText, "Consolas", 9, fsNone, crNavy};
}
TRun Link(QString AText, int ASize = 10, TFontStyles AStyle = fsNone) {
    // A link keeps the size and style around it, adds underline and takes the highlight colour.
    return {AText, "Segoe UI", ASize, AStyle | fsUnderline, crHighlight};
}

TColorRole RoleOf(const QColor& AColor, const QPalette& APalette) {
    // Navy and Maroon are tested before the palette colours, so a palette colour equal to one of
    // them is reported as that one.
    if (AColor == TMarkdownRenderer::Navy)
        return crNavy;
    if (AColor == TMarkdownRenderer::Maroon)
        return crMaroon;
    if (AColor == APalette.color(QPalette::Text))
        return crWindowText;
    if (AColor == APalette.color(QPalette::Highlight))
        return crHighlight;
    return crOther;
}

TRun RunOf(const QTextFragment& AFragment, const QPalette& APalette) {
    const QTextCharFormat Format = AFragment.charFormat();
    // Any weight from Bold upward counts as bold.
    TFontStyles Style = (Format.fontWeight() >= QFont::Bold ? fsBold : fsNone) |
                        (Format.fontItalic() ? fsItalic : fsNone) |
                        (Format.fontUnderline() ? fsUnderline : fsNone);
    // value(0) gives an empty family when the format names none.
    return {AFragment.text(), Format.fontFamilies().toStringList().value(0),
            qRound(Format.fontPointSize()), Style, RoleOf(Format.foreground().color(), APalette)};
}

// The view's content as runs, neighbours of equal format merged.
std::vector<TRun> RunsOf(const QTextEdit& AView) {
    std::vector<TRun> Runs;
    // Neighbouring fragments are merged when their formats match, so however the document splits a
    // run, the comparison sees it once. Breaks never merge.
    auto Add = [&Runs](TRun ARun) {
        TRun* Last = Runs.empty() ? nullptr : &Runs.back();
        if (Last && Last->Text != "\n" && ARun.Text != "\n" && Last->Font == ARun.Font &&
            Last->Size == ARun.Size && Last->Style == ARun.Style && Last->Color == ARun.Color)
            Last->Text += ARun.Text;
        else
            Runs.push_back(ARun);
    };
    for (QTextBlock Block = AView.document()->begin(); Block.isValid(); Block = Block.next()) {
        for (auto It = Block.begin(); !It.atEnd(); ++It)
            Add(RunOf(It.fragment(), AView.palette()));
        // A break is added only between blocks. The expected lists end in Break because the
        // rendered text ends with a line break, leaving an empty last block. EmptyDocument gives
        // no runs because its one block is empty and has nothing after it.
        if (Block.next().isValid())
            Add(Break);
    }
    return Runs;
}

struct TRenderCase {
    const char* Name;
    const char* Markdown;
    std::vector<TRun> Expected;
};

void PrintTo(const TRenderCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Notable cases: "# " gives only a break; a code span in a heading is neither bold nor
// heading-sized; a tab before a bullet counts as one space of indent; a number followed by ")" is
// plain text; an unclosed fence turns every later line into code; an address takes its trailing
// punctuation.
const TRenderCase RenderCases[] = {
    // Headings
    {"HeadingLevel1", "# Title", {Heading(1, "Title"), Break}},
    {"HeadingLevel2", "## Two", {Heading(2, "Two"), Break}},
    {"HeadingLevel3", "### Three", {Heading(3, "Three"), Break}},
    {"HeadingLevel4", "####  Four", {Heading(4, "Four"), Break}},
    {"FiveMarksArePlainText", "##### Five", {Text("##### Five"), Break}},
    {"MarkWithoutSpaceIsPlainText", "#Title", {Text("#Title"), Break}},
    {"IndentedMarkIsPlainText", "  # Title", {Text("  # Title"), Break}},
    {"HeadingWithoutText", "# ", {Break}},
    {"CodeSpanInHeadingIsNotBold",
     "## Use `kid` here",
     {Heading(2, "Use "), Span("kid", 13), Heading(2, " here"), Break}},
    {"ItalicInHeadingStaysBold",
     "### *Note* well",
     {Heading(3, "Note", fsItalic), Heading(3, " well"), Break}},
    {"LinkInHeading",
     "# Go https://x.example",
     {Heading(1, "Go "), Link("https://x.example", 16, fsBold), Break}},
    {"TextAfterHeadingIsOwnParagraph", "# H\ntext", {Heading(1, "H"), Break, Text("text"), Break}},
    // Bullet items
    {"HyphenBullet", "- item", {Text("    \u2022  item"), Break}},
    {"AsteriskBullet", "* item", {Text("    \u2022  item"), Break}},
    {"OneSpaceIndentKeepsLevel1", " - item", {Text("    \u2022  item"), Break}},
    {"TwoSpacesIndentLevel2", "  - deep", {Text("        \u2022  deep"), Break}},
    {"TabCountsAsOneCharacter", "\t- item", {Text("    \u2022  item"), Break}},
    {"HyphenWithoutSpaceIsPlainText", "-x", {Text("-x"), Break}},
    {"BulletWithoutText", "* ", {Text("    \u2022  "), Break}},
    {"BulletWithBold", "- a **b**", {Text("    \u2022  a "), Text("b", fsBold), Break}},
    {"ContinuationJoinsBullet", "- item\n  more", {Text("    \u2022  item more"), Break}},
    // Numbered items
    {"NumberedItem", "12. Twelve", {Text("    12. ", fsBold), Text("Twelve"), Break}},
    {"NumberedIndentIgnored", "   3. x", {Text("    3. ", fsBold), Text("x"), Break}},
    {"ParenthesisIsPlainText", "12) Twelve", {Text("12) Twelve"), Break}},
    {"NumberedItemNotJoined",
     "Intro\n1. first",
     {Text("Intro"), Break, Text("    1. ", fsBold), Text("first"), Break}},
    // Paragraphs and line rules
    {"ParagraphOverThreeLines", "one\ntwo\nthree", {Text("one two three"), Break}},
    {"BlankLineSeparatesParagraphs", "a\n\nb", {Text("a"), Break, Break, Text("b"), Break}},
    {"JoinKeepsTrailingSpacesOfFirstLine", "one   \n   two", {Text("one    two"), Break}},
    {"LeadingSpacesKept", "   lead", {Text("   lead"), Break}},
    {"MixedLineBreaks", "a\r\n\r\nb\rc", {Text("a"), Break, Break, Text("b c"), Break}},
    {"EmptyDocument", "", {}},
    // Fenced code
    {"CodeBlockKeepsLines",
     "```\n  x = 1\n\ny\n```",
     {CodeLine("  x = 1"), Break, Break, CodeLine("y"), Break}},
    {"FenceLanguageIgnored", "```cpp\nint a;\n```", {CodeLine("int a;"), Break}},
    {"UnclosedFenceTurnsRestIntoCode",
     "text\n```\n# no heading\n- no **bullet**",
     {Text("text"), Break, CodeLine("# no heading"), Break, CodeLine("- no **bullet**"), Break}},
    {"LineAfterClosingFenceIsShown",
     "```\ncode\n```\nafter",
     {CodeLine("code"), Break, Text("after"), Break}},
    {"AddressInCodeIsNoLink", "```\nhttp://x.example\n```", {CodeLine("http://x.example"), Break}},
    // Inline markup
    {"Bold", "a **b** c", {Text("a "), Text("b", fsBold), Text(" c"), Break}},
    {"Italic", "a *b* c", {Text("a "), Text("b", fsItalic), Text(" c"), Break}},
    {"CodeSpan", "run `ls -l` now", {Text("run "), Span("ls -l"), Text(" now"), Break}},
    {"AsterisksWithSpacesStayLiteral", "a * b * c", {Text("a * b * c"), Break}},
    {"ItalicBetweenDigits", "2*3*4", {Text("2"), Text("3", fsItalic), Text("4"), Break}},
    {"NoNesting", "**a `b` c**", {Text("a `b` c", fsBold), Break}},
    {"UnclosedBoldStaysLiteral", "**open", {Text("**open"), Break}},
    {"TwoCodeSpans", "`a` and `b`", {Span("a"), Text(" and "), Span("b"), Break}},
    {"ItalicTakesFirstClosingAsterisk", "*a*b*", {Text("a", fsItalic), Text("b*"), Break}},
    {"NonAsciiText",
     "Gr\u00fc\u00dfe *\u00e4*",
     {Text("Gr\u00fc\u00dfe "), Text("\u00e4", fsItalic), Break}},
    // Web addresses
    {"AddressTakesTrailingPunctuation",
     "see http://a.example/x).",
     {Text("see "), Link("http://a.example/x)."), Break}},
    {"UpperCaseSchemeIsNoLink", "HTTP://x.example", {Text("HTTP://x.example"), Break}},
    {"OtherSchemeIsNoLink", "ftp://x.example", {Text("ftp://x.example"), Break}},
    {"AddressInBulletItem",
     "- https://x.example",
     {Text("    \u2022  "), Link("https://x.example"), Break}},
};

class MarkdownRender : public TDocViewFixture, public testing::WithParamInterface<TRenderCase> {};
} // namespace

TEST_P(MarkdownRender, ShowsTextWithFormats) {
    // The case strings are decoded as UTF-8 so that non-ASCII cases compare as characters.
    Renderer->RenderMarkdown(QString::fromUtf8(GetParam().Markdown));
    EXPECT_EQ(RunsOf(*View), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownRender, testing::ValuesIn(RenderCases), CaseName);

TEST_F(TDocViewFixture, RenderingReplacesContentAndShowsTheBeginning) {
    // The second rendering must remove the old text and forget its link.
    Renderer->RenderMarkdown("# Old\nhttp://old.example");
    Renderer->RenderMarkdown("New");
    EXPECT_EQ(View->toPlainText(), "New\n");
    EXPECT_TRUE(Renderer->Links().isEmpty());

    // The cursor is moved to the end first, so the checks below prove that the renderer brings it
    // back to the start. 300 repeats of "line\n\n" make the document taller than the 600-pixel
    // view, so the scroll bar has somewhere to go.
    View->moveCursor(QTextCursor::End);
    Renderer->RenderMarkdown("# Long\n" + QString("line\n\n").repeated(300));
    EXPECT_EQ(View->verticalScrollBar()->value(), 0);
    EXPECT_EQ(View->textCursor().position(), 0);
    EXPECT_FALSE(View->textCursor().hasSelection());
    EXPECT_TRUE(View->updatesEnabled());
}

TEST_F(TDocViewFixture, MissingFontsFallBackToTheirKind) {
    Renderer->RenderMarkdown("text `code`");
    QTextCursor Cursor(View->document());
    // "text `code`" renders as "text code"; the format at 1 is that of 't', and the format at 7 is
    // inside "code".
    Cursor.setPosition(1);
    const QFont TextFont = Cursor.charFormat().font();
    Cursor.setPosition(7);
    const QFont CodeFont = Cursor.charFormat().font();
    // These hold even where Segoe UI or Consolas is missing, because the style hint chooses a font
    // of the same kind.
    EXPECT_EQ(TextFont.styleHint(), QFont::SansSerif);
    EXPECT_EQ(CodeFont.styleHint(), QFont::Monospace);
    EXPECT_TRUE(AdvancesEvenly(CodeFont));
}
