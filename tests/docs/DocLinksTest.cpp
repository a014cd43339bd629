/*
 * Checks that rendering records each web address as a character range in the view's plain text,
 * and that clicking inside a range opens that address through the opener hook, which appends it to
 * Opened. SetUp renders one fixed document and keeps its plain text. Tests find characters by
 * searching that text with IndexOf, turn a position into a viewport point with PointOnCharacter,
 * and click it with QTest. Each test then compares Opened, or the renderer's link list, with what
 * the click or rendering should give.
 */
#include "DocViewFixture.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <ostream>

namespace {
// A viewport point inside the character at APosition: AFraction 0 is its left
// edge, 1 its right edge.
QPoint PointOnCharacter(const QTextEdit& AView, int APosition, double AFraction = 0.5) {
    QTextCursor Cursor(AView.document());
    Cursor.setPosition(APosition);
    // The caret rectangle before the character and the one after it bound the character: their
    // left edges are its left and right sides.
    const QRect Left = AView.cursorRect(Cursor);
    Cursor.setPosition(APosition + 1);
    const QRect Right = AView.cursorRect(Cursor);
    // The last character of a wrapped line ends at the right edge of its line.
    const int RightEdge = Right.top() == Left.top() ? Right.left() : AView.viewport()->width() - 1;
    // Example: left edge 100, right edge 110, fraction 0.9 gives 109. Fraction 1 gives 110, which
    // the clamp pulls back to 109, so the point stays on the character and never on its neighbour.
    const int X = Left.left() + static_cast<int>((RightEdge - Left.left()) * AFraction);
    return {std::clamp(X, Left.left(), RightEdge - 1), Left.center().y()};
}

void Click(QTextEdit& AView, QPoint APoint, Qt::MouseButton AButton = Qt::LeftButton) {
    // The click goes to the viewport because cursorRect gives viewport coordinates.
    QTest::mouseClick(AView.viewport(), AButton, Qt::NoModifier, APoint);
}

// The first address is 20 characters long. The second ends in a bracket that belongs to the link,
// making it 22. The heading and the bold line supply text that holds no link.
const char* const TwoLinks = "# Links\n"
                             "\n"
                             "Some **bold** text.\n"
                             "First http://one.example/a and https://two.example/b) here\n";

class DocLinks : public TDocViewFixture {
protected:
    void SetUp() override {
        TDocViewFixture::SetUp();
        Renderer->RenderMarkdown(TwoLinks);
        // Positions are taken from the rendered text, where heading marks and asterisks are gone,
        // not from the markdown source.
        Plain = View->toPlainText();
    }
    int IndexOf(const char* AText) const { return static_cast<int>(Plain.indexOf(AText)); }

    QString Plain;
};
} // namespace

TEST_F(DocLinks, RangesCoverEachAddressInOrder) {
    // CharEnd is one past the last character, so each end is its start plus the address length.
    const TDocLinkList Expected{
        {IndexOf("http://one"), IndexOf("http://one") + 20, "http://one.example/a"},
        {IndexOf("https://two"), IndexOf("https://two") + 22, "https://two.example/b)"},
    };
    EXPECT_EQ(Renderer->Links(), Expected);
    // Each range must cut exactly its own address out of the view's text.
    for (const TDocLinkRange& Link : Renderer->Links())
        EXPECT_EQ(Plain.mid(Link.CharStart, Link.CharEnd - Link.CharStart), Link.URL);
}

// The clicked character is at the index of Anchor plus Offset.
struct TClickCase {
    const char* Name;
    const char* Anchor; // text whose first character is the reference
    int Offset;         // characters after the anchor's first one
    double Fraction;    // where inside that character
    const char* Opened; // nullptr: nothing opens
};

// Test output shows the case name instead of the structure's bytes.
void PrintTo(const TClickCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class DocLinkClick : public DocLinks, public testing::WithParamInterface<TClickCase> {};

// Offsets 19 and 20 fall on the last character of the first address and on the space after it.
// Offsets -1 and 21 fall on the space before the second address and on its closing bracket.
// Together they test both edges of each range.
const TClickCase ClickCases[] = {
    {"FirstCharacterOfFirst", "http://one", 0, 0.1, "http://one.example/a"},
    {"LastCharacterOfFirstRightHalf", "http://one", 19, 0.9, "http://one.example/a"},
    {"InsideSecond", "https://two", 8, 0.5, "https://two.example/b)"},
    {"TrailingBracketOfSecond", "https://two", 21, 0.8, "https://two.example/b)"},
    {"SpaceAfterFirst", "http://one", 20, 0.2, nullptr},
    {"SpaceBeforeSecondRightHalf", "https://two", -1, 0.9, nullptr},
    {"PlainText", "First", 1, 0.5, nullptr},
    {"Heading", "Links", 2, 0.5, nullptr},
};

TEST_P(DocLinkClick, OpensTheAddressUnderThePointer) {
    const TClickCase& Case = GetParam();
    Click(*View, PointOnCharacter(*View, IndexOf(Case.Anchor) + Case.Offset, Case.Fraction));
    EXPECT_EQ(Opened, Case.Opened ? QStringList{Case.Opened} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DocLinkClick, testing::ValuesIn(ClickCases), CaseName);

// The 'e' of "here" gives the height of the line holding both links. The click lands 5 pixels from
// the viewport's right edge, beyond the end of the text.
TEST_F(DocLinks, ClickBesideTheLineEndOpensNothing) {
    const QPoint End = PointOnCharacter(*View, IndexOf(" here") + 4, 0.9);
    Click(*View, QPoint(View->viewport()->width() - 5, End.y()));
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(DocLinks, OnlyTheLeftButtonOpens) {
    Click(*View, PointOnCharacter(*View, IndexOf("http://one") + 3), Qt::RightButton);
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(DocLinks, DirectCallOpensLikeAClick) {
    // A point handed straight to the click handler opens the address just as a mouse click does.
    Renderer->DocRichEditClick(PointOnCharacter(*View, IndexOf("https://two") + 3));
    EXPECT_EQ(Opened, QStringList{"https://two.example/b)"});
}

TEST_F(DocLinks, NewRenderingForgetsOldLinks) {
    // The point is taken before the document is rendered again. Under the new text it falls on
    // plain words.
    const QPoint OldLink = PointOnCharacter(*View, IndexOf("http://one") + 3);
    Renderer->RenderMarkdown(
        "# Links\n\nSome **bold** text.\nFirst plain words and nothing more\n");
    EXPECT_TRUE(Renderer->Links().isEmpty());
    Click(*View, OldLink);
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(TDocViewFixture, LinkWrappedOverLinesOpensFromEveryLine) {
    // The view is only 220 pixels wide, so the 140-character address (20 + 120) has to wrap. The
    // assertion confirms that its last character sits on a lower line.
    View->resize(220, 400);
    const QString Address = "https://example.com/" + QString(120, 'a');
    Renderer->RenderMarkdown("Start " + Address + " end");
    ASSERT_EQ(Renderer->Links().size(), 1);
    const TDocLinkRange Link = Renderer->Links().front();
    const QPoint First = PointOnCharacter(*View, Link.CharStart);
    const QPoint Last = PointOnCharacter(*View, Link.CharEnd - 1, 0.9);
    ASSERT_GT(Last.y(), First.y()) << "the address should wrap";

    Click(*View, First);
    Click(*View, Last);
    EXPECT_EQ(Opened, (QStringList{Address, Address}));
}

TEST_F(TDocViewFixture, NonAsciiTextBeforeAddressCountsAsTheViewCounts) {
    // ü and ß each take one UTF-16 unit, and the emoji takes two. The asterisks around ä disappear
    // when rendered. The range must count positions in the view's units, or it would slice the
    // address off by one.
    Renderer->RenderMarkdown("Gr\u00fc\u00dfe \U0001F600 *\u00e4* http://x.example/\u00fc");
    ASSERT_EQ(Renderer->Links().size(), 1);
    const TDocLinkRange Link = Renderer->Links().front();
    EXPECT_EQ(View->toPlainText().mid(Link.CharStart, Link.CharEnd - Link.CharStart),
              "http://x.example/\u00fc");
    Click(*View, PointOnCharacter(*View, Link.CharStart + 2));
    EXPECT_EQ(Opened, QStringList{"http://x.example/\u00fc"});
}

TEST_F(TDocViewFixture, ClickWithoutOpenerDoesNothing) {
    // This second renderer works on the same view but is given empty hooks. Clicking must not
    // fail, and the link must still be recorded at position 2.
    auto* Silent = new TMarkdownRenderer(View.get(), {});
    Silent->RenderMarkdown("http://x.example");
    EXPECT_NO_FATAL_FAILURE(Silent->DocRichEditClick(PointOnCharacter(*View, 2)));
    EXPECT_EQ(Silent->LinkAt(2)->URL, "http://x.example");
}
