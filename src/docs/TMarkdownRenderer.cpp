/*
 * Turns a Markdown file from the documentation folder into formatted text in a QTextEdit and makes
 * its web addresses clickable. RenderMarkdown splits the source into lines and joins wrapped ones.
 * RenderLine then sends each line down the heading, list, code or inline path, and each path
 * appends at the end of the document through AppendStyledText. AppendLink records each address's
 * character range in FLinks as it is inserted. A left-button release on the viewport is mapped
 * through CharacterAt and LinkAt to one of those ranges and handed to the OpenWebAddress hook.
 * When rendering throws, the source is shown unformatted and the error is reported through
 * LogMessage.
 */
#include "docs/TMarkdownRenderer.h"

#include "docs/MarkdownLines.h"
#include "docs/MarkdownSyntax.h"
#include "platform/AppLocations.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {
// Indexed by level minus one; the Heading pattern only accepts one to four marks, so the index
// stays within 0 to 3.
constexpr int HeadingSizes[] = {16, 14, 12, 11}; // levels 1 to 4

// The length is passed explicitly because a string_view need not end in a null byte.
QString FromUtf8(std::string_view AText) {
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

// Redrawing of the view stays off until the guard ends, on every path.
class TRedrawSuspension {
public:
    explicit TRedrawSuspension(QWidget* AView) : FView(AView) { FView->setUpdatesEnabled(false); }
    // Runs on the exceptional path as well, so a failed render does not leave the view frozen.
    ~TRedrawSuspension() { FView->setUpdatesEnabled(true); }
    TRedrawSuspension(const TRedrawSuspension&) = delete;
    TRedrawSuspension& operator=(const TRedrawSuspension&) = delete;

private:
    QWidget* FView;
};

// Groups the many small insertions into one document change, so the view is
// laid out once instead of after every piece.
class TEditBlock {
public:
    explicit TEditBlock(QTextDocument* ADocument) : FCursor(ADocument) { FCursor.beginEditBlock(); }
    // Ends the edit block when the scope closes, even when a line throws part way through.
    ~TEditBlock() { FCursor.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;

private:
    QTextCursor FCursor;
};

QString ReadDocument(const QString& APath) {
    QFile File(APath);
    // This runs before the try block in LoadDocumentation, so an open failure leaves
    // LoadDocumentation as an exception.
    if (!File.open(QIODevice::ReadOnly))
        throw EVarnelError("Cannot open file \"" + APath.toStdString() + "\". " +
                           File.errorString().toStdString());
    QByteArray Content = File.readAll();
    // Removes a UTF-8 byte order mark, so it does not show up as a character before the first
    // heading.
    if (Content.startsWith("\xEF\xBB\xBF"))
        Content.remove(0, 3);
    return QString::fromUtf8(Content); // bad byte sequences become U+FFFD
}

QString TypeNameOf(const std::exception& AError) {
    const char* Mangled = typeid(AError).name();
    int Status = 0;
    // __cxa_demangle allocates with malloc, hence std::free. A nonzero status or null result falls
    // back to the mangled name.
    std::unique_ptr<char, decltype(&std::free)> Demangled(
        abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), &std::free);
    return QString::fromUtf8(Status == 0 && Demangled ? Demangled.get() : Mangled);
}
} // namespace

// The view is the QObject parent, so the renderer is destroyed with it. Clicks arrive at the
// viewport, not at the QTextEdit itself.
TMarkdownRenderer::TMarkdownRenderer(QTextEdit* AView, TDocViewerHooks AHooks)
    : QObject(AView), FView(AView), FHooks(std::move(AHooks)) {
    FView->viewport()->installEventFilter(this);
}

QString TMarkdownRenderer::GetDocumentPath(const QString& AFileName) {
    return QString::fromStdString(
        (AppFolderPath(TAppFolder::Docs) / AFileName.toStdString()).string());
}

QString TMarkdownRenderer::JoinParagraphLines(const QString& AMarkdown) {
    return QString::fromStdString(::JoinParagraphLines(AMarkdown.toStdString()));
}

void TMarkdownRenderer::LoadDocumentation(const QString& AFileName) {
    const QString Path = GetDocumentPath(AFileName);
    // A missing file is not an error: its message goes through the same render path as a document.
    const QString Markdown = QFileInfo(Path).isFile()
                                 ? ReadDocument(Path)
                                 : QStringLiteral("Documentation file not found: ") + Path;
    try {
        RenderMarkdown(Markdown);
    } catch (const std::exception& E) {
        ShowUnformatted(Markdown);
        if (FHooks.LogMessage)
            FHooks.LogMessage(QStringLiteral("Documentation render failed for ") + AFileName +
                              QStringLiteral(": ") + TypeNameOf(E) + QStringLiteral(" - ") +
                              QString::fromUtf8(E.what()));
    }
}

void TMarkdownRenderer::ShowUnformatted(const QString& AText) {
    // The view keeps the caret's format for new plain text; that would be the
    // format of the first rendered piece, a heading's perhaps.
    FView->setCurrentCharFormat(QTextCharFormat());
    FView->setPlainText(AText);
}

void TMarkdownRenderer::RenderMarkdown(const QString& AMarkdown) {
    TRedrawSuspension Suspension(FView);
    FView->clear();
    // The ranges are rebuilt from position 0 along with the cleared text; stale ranges would point
    // into the new text.
    FLinks.clear();
    {
        TEditBlock Edits(FView->document());
        bool InCodeBlock = false;
        // InCodeBlock carries the fence state from one line to the next within this render only.
        for (const std::string& Line :
             JoinParagraphLineList(SplitMarkdownLines(AMarkdown.toStdString())))
            RenderLine(Line, InCodeBlock);
    }
    // Placed after the edit block has closed and before the suspension ends, so the view appears
    // once, at the top.
    FView->setTextCursor(QTextCursor(FView->document())); // show the beginning
}

void TMarkdownRenderer::RenderLine(std::string_view ALine, bool& AInCodeBlock) {
    const TMarkdownSyntax& Syntax = TMarkdownSyntax::Get();
    // Fences are tested first, so a fence line never reaches the paragraph path even inside a code
    // block.
    if (IsFenceLine(ALine)) {
        AInCodeBlock = !AInCodeBlock;
        return; // the fence itself leaves no trace
    }
    // Code lines skip every pattern, so # or * inside a code block is shown as written.
    if (AInCodeBlock)
        AppendStyledText(FromUtf8(ALine), fsNone, Navy, CodeFontName, CodeBlockSize);
    else if (IsBlankLine(ALine))
        ; // only the line break
    else if (auto Heading = Syntax.Heading.Match(ALine))
        RenderHeading(static_cast<int>(Heading->Group(1).size()), Heading->Group(2));
    else if (auto Bullet = Syntax.BulletItem.Match(ALine))
        RenderBulletItem(Bullet->Group(1), Bullet->Group(2));
    else if (auto Numbered = Syntax.NumberedItem.Match(ALine))
        RenderNumberedItem(Numbered->Group(2), Numbered->Group(3));
    else
        RenderInline(ALine, fsNone, WindowTextColor(), ParagraphSize);
    // Every non-fence line ends its own block, so a blank line leaves an empty paragraph as
    // spacing.
    AppendLineBreak();
}

void TMarkdownRenderer::RenderHeading(int ALevel, std::string_view AText) {
    RenderInline(AText, fsBold, Navy, HeadingSizes[ALevel - 1]);
}

void TMarkdownRenderer::RenderBulletItem(std::string_view AIndent, std::string_view AText) {
    // Fewer than two indent characters give 4 spaces, more give 8. For example, "  * x" has an
    // indent of 2 and gets 8 spaces. A tab counts as one character.
    const QString Indent(AIndent.size() < 2 ? 4 : 8, u' ');
    AppendStyledText(Indent + QStringLiteral("\u2022  "), fsNone, WindowTextColor(), TextFontName,
                     ParagraphSize);
    RenderInline(AText, fsNone, WindowTextColor(), ParagraphSize);
}

void TMarkdownRenderer::RenderNumberedItem(std::string_view ANumber, std::string_view AText) {
    // Every numbered item gets the same indent, whatever the source indent.
    AppendStyledText(QStringLiteral("    ") + FromUtf8(ANumber) + u' ', fsBold, WindowTextColor(),
                     TextFontName, ParagraphSize);
    RenderInline(AText, fsNone, WindowTextColor(), ParagraphSize);
}

void TMarkdownRenderer::RenderInlineMarkdown(const QString& ALine, TFontStyles AStyle,
                                             const QColor& AColor, int ASize) {
    // The temporary UTF-8 string lives until the call returns, which covers every view
    // RenderInline takes of it.
    RenderInline(ALine.toStdString(), AStyle, AColor, ASize);
}

void TMarkdownRenderer::RenderInline(std::string_view ALine, TFontStyles AStyle,
                                     const QColor& AColor, int ASize) {
    std::size_t Position = 0;
    // Text between markups keeps the base style. For example, "a **b** c" appends "a " plain, then
    // "b" bold, then " c" plain.
    for (const TRegexMatch& Markup : TMarkdownSyntax::Get().InlineMarkup.MatchAll(ALine)) {
        AppendStyledText(FromUtf8(ALine.substr(Position, Markup.Start() - Position)), AStyle,
                         AColor, TextFontName, ASize);
        AppendMarkup(Markup.Group(), AStyle, AColor, ASize);
        Position = Markup.End();
    }
    AppendStyledText(FromUtf8(ALine.substr(Position)), AStyle, AColor, TextFontName, ASize);
}

// Markup is not nested: the inner text is shown exactly as written.
void TMarkdownRenderer::AppendMarkup(std::string_view AMarkup, TFontStyles AStyle,
                                     const QColor& AColor, int ASize) {
    // Cuts AMarks characters from each end, so "**b**" with 2 gives "b".
    auto Inner = [AMarkup](std::size_t AMarks) {
        return FromUtf8(AMarkup.substr(AMarks, AMarkup.size() - 2 * AMarks));
    };
    // Bold is tested before italic because both start with an asterisk.
    if (AMarkup.starts_with("**"))
        AppendStyledText(Inner(2), AStyle | fsBold, AColor, TextFontName, ASize);
    else if (AMarkup.starts_with('`'))
        AppendStyledText(Inner(1), fsNone, Maroon, CodeFontName, ASize - 1);
    else if (AMarkup.starts_with('*'))
        AppendStyledText(Inner(1), AStyle | fsItalic, AColor, TextFontName, ASize);
    else
        AppendLink(AMarkup, AStyle, ASize);
}

void TMarkdownRenderer::AppendLink(std::string_view AAddress, TFontStyles AStyle, int ASize) {
    const QString Address = FromUtf8(AAddress);
    // The length before and after insertion gives the range. For example, at length 10 a
    // 20-character address covers 10 up to 30.
    const int Start = TextLength();
    AppendStyledText(Address, AStyle | fsUnderline, HighlightColor(), TextFontName, ASize);
    FLinks.append(TDocLinkRange{Start, TextLength(), Address});
}

void TMarkdownRenderer::AppendStyledText(const QString& AText, TFontStyles AStyle,
                                         const QColor& AColor, const QString& AFontName,
                                         int ASize) {
    // Empty pieces, such as the gap between two adjacent markups, insert nothing.
    if (AText.isEmpty())
        return;
    QTextCharFormat Format;
    Format.setFontFamilies(QStringList{AFontName});
    // Where the named font is missing, the hint picks the system's substitute.
    Format.setFontStyleHint(AFontName == CodeFontName ? QFont::Monospace : QFont::SansSerif);
    Format.setFontPointSize(ASize);
    Format.setFontWeight((AStyle & fsBold) ? QFont::Bold : QFont::Normal);
    Format.setFontItalic(AStyle & fsItalic);
    Format.setFontUnderline(AStyle & fsUnderline);
    Format.setForeground(AColor);
    // A fresh cursor at the end makes every piece append, whatever the view's own caret is doing.
    QTextCursor Cursor(FView->document());
    Cursor.movePosition(QTextCursor::End);
    Cursor.insertText(AText, Format);
}

void TMarkdownRenderer::AppendLineBreak() {
    QTextCursor Cursor(FView->document());
    Cursor.movePosition(QTextCursor::End);
    // The new block counts as one character, which TextLength and the link ranges rely on.
    Cursor.insertBlock();
}

// Document positions: a line break counts as one character, both here and in
// CharacterAt, so the link ranges and the clicks agree.
int TMarkdownRenderer::TextLength() const {
    // characterCount includes the paragraph separator of the last block, hence minus one.
    return FView->document()->characterCount() - 1;
}

QColor TMarkdownRenderer::WindowTextColor() const {
    // Taken from the view's palette each time, so the text follows the current colour scheme.
    return FView->palette().color(QPalette::Text);
}

QColor TMarkdownRenderer::HighlightColor() const {
    return FView->palette().color(QPalette::Highlight);
}

int TMarkdownRenderer::CharacterAt(const QPoint& AViewportPoint) const {
    // The view answers the nearest gap between characters; the character under
    // the point is the one before that gap when the point lies left of the gap
    // on the same line.
    const QTextCursor Gap = FView->cursorForPosition(AViewportPoint);
    const int Position = Gap.position();
    // There is no character before the gap at position 0.
    if (Position == 0)
        return 0;
    QTextCursor Before(FView->document());
    Before.setPosition(Position - 1);
    const QRect GapRect = FView->cursorRect(Gap);
    // Comparing rectangle tops tells whether the previous character sits on the same line. At the
    // start of a wrapped line it sits on the line above, so the gap position itself is kept.
    const bool SameLine = FView->cursorRect(Before).top() == GapRect.top();
    return SameLine && AViewportPoint.x() < GapRect.left() ? Position - 1 : Position;
}

const TDocLinkRange* TMarkdownRenderer::LinkAt(int APosition) const {
    // A plain scan that stops at the first range holding the position.
    for (const TDocLinkRange& Link : FLinks)
        if (Link.Contains(APosition))
            return &Link;
    return nullptr;
}

void TMarkdownRenderer::DocRichEditClick(const QPoint& AViewportPoint) {
    const TDocLinkRange* Link = LinkAt(CharacterAt(AViewportPoint));
    // Clicks outside a link, or a missing hook, do nothing.
    if (Link && FHooks.OpenWebAddress)
        FHooks.OpenWebAddress(Link->URL);
}

bool TMarkdownRenderer::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FView->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        const auto* Mouse = static_cast<QMouseEvent*>(AEvent);
        if (Mouse->button() == Qt::LeftButton)
            DocRichEditClick(Mouse->position().toPoint());
    }
    // The event is passed on, so the view still handles the release itself, selection included.
    return QObject::eventFilter(AWatched, AEvent);
}
