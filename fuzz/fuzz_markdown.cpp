// Markdown rendering of untrusted text into the documentation view. Needs a
// display-less Qt: run with QT_QPA_PLATFORM=offscreen.

#include "FuzzSupport.h"

#include "docs/TMarkdownRenderer.h"

#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

namespace {

TMarkdownRenderer& Renderer() {
    static int ArgCount = 1;
    static char ProgramName[] = "fuzz_markdown";
    static char* Arguments[] = {ProgramName, nullptr};
    static QApplication Application(ArgCount, Arguments);
    static QTextEdit* View = new QTextEdit; // owns the renderer; lives for the run
    static TMarkdownRenderer* Instance = new TMarkdownRenderer(View, {});
    return *Instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    TMarkdownRenderer& Markdown = Renderer();
    Markdown.RenderMarkdown(
        QString::fromUtf8(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize)));
    // Every link must cover a non-empty stretch of the rendered text.
    const int Length = Markdown.View()->document()->characterCount();
    for (const TDocLinkRange& Link : Markdown.Links())
        if (Link.CharStart < 0 || Link.CharStart >= Link.CharEnd || Link.CharEnd > Length)
            FuzzFailure("a link range lies outside the rendered text");
    return 0;
}
