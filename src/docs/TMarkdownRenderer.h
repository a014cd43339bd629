#pragma once

#include "docs/TDocLinkRange.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <string_view>

class QTextEdit;

// Style set of a piece of text; combine with "|".
enum TFontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2, fsUnderline = 4 };
using TFontStyles = unsigned;

// What a documentation view asks of its window.
struct TDocViewerHooks {
    // Opens a web address with the desktop's default handler; its result is ignored.
    std::function<void(const QString& AAddress)> OpenWebAddress;
    // Writes one line to the activity log.
    std::function<void(const QString& AText)> LogMessage;
};

// Renders Markdown documents into one read-only rich-text view and opens the
// web addresses clicked in it. The window owns one per documentation view; the
// renderer owns the view's link list, which always describes the current
// rendering.
class TMarkdownRenderer : public QObject {
public:
    static inline const QString TextFontName = QStringLiteral("Segoe UI");
    static inline const QString CodeFontName = QStringLiteral("Consolas");
    static constexpr int ParagraphSize = 10;
    static constexpr int CodeBlockSize = 9;
    static inline const QColor Navy{0, 0, 128};
    static inline const QColor Maroon{128, 0, 0};

    // The view becomes the renderer's parent, so the renderer lives as long as it.
    TMarkdownRenderer(QTextEdit* AView, TDocViewerHooks AHooks);

    QTextEdit* View() const { return FView; }
    const TDocLinkList& Links() const { return FLinks; }

    // The "Docs" folder (beside the program, or the install's share folder),
    // combined with the bare file name.
    static QString GetDocumentPath(const QString& AFileName);
    static QString JoinParagraphLines(const QString& AMarkdown);

    // Reads and renders one document. A missing file renders a not-found
    // paragraph; a failed rendering shows the source text unformatted and logs
    // the failure. A failure to read an existing file is raised.
    void LoadDocumentation(const QString& AFileName);
    // Replaces the view's content and link list with the rendering of AMarkdown.
    virtual void RenderMarkdown(const QString& AMarkdown);
    void RenderInlineMarkdown(const QString& ALine, TFontStyles AStyle, const QColor& AColor,
                              int ASize);
    void AppendStyledText(const QString& AText, TFontStyles AStyle, const QColor& AColor,
                          const QString& AFontName, int ASize);

    // A click at a point of the view's viewport opens the link under it, if any.
    void DocRichEditClick(const QPoint& AViewportPoint);
    // The position of the character under a viewport point, in the counting
    // of the link ranges.
    int CharacterAt(const QPoint& AViewportPoint) const;
    const TDocLinkRange* LinkAt(int APosition) const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ShowUnformatted(const QString& AText);
    void RenderLine(std::string_view ALine, bool& AInCodeBlock);
    void RenderHeading(int ALevel, std::string_view AText);
    void RenderBulletItem(std::string_view AIndent, std::string_view AText);
    void RenderNumberedItem(std::string_view ANumber, std::string_view AText);
    void RenderInline(std::string_view ALine, TFontStyles AStyle, const QColor& AColor, int ASize);
    void AppendMarkup(std::string_view AMarkup, TFontStyles AStyle, const QColor& AColor,
                      int ASize);
    void AppendLink(std::string_view AAddress, TFontStyles AStyle, int ASize);
    void AppendLineBreak();
    int TextLength() const;
    QColor WindowTextColor() const;
    QColor HighlightColor() const;

    QTextEdit* FView;
    TDocViewerHooks FHooks;
    TDocLinkList FLinks;
};
