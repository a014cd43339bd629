#include "docs/MarkdownLines.h"

#include "docs/MarkdownSyntax.h"

std::vector<std::string> SplitMarkdownLines(std::string_view AText) {
    std::vector<std::string> Lines;
    std::size_t LineStart = 0;
    for (std::size_t I = 0; I < AText.size(); ++I) {
        if (AText[I] != '\r' && AText[I] != '\n')
            continue;
        Lines.emplace_back(AText.substr(LineStart, I - LineStart));
        if (AText[I] == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n')
            ++I;
        LineStart = I + 1;
    }
    if (LineStart < AText.size())
        Lines.emplace_back(AText.substr(LineStart));
    return Lines;
}

namespace {
// A continuation line is appended to the previous output line only when that
// line is text that can go on: not blank, not a heading (text after a heading
// is a paragraph of its own) and not a fence (the fence line is never shown,
// so text joined to it would disappear).
bool CanContinue(const std::vector<std::string>& AOutput) {
    if (AOutput.empty())
        return false;
    const std::string& Last = AOutput.back();
    return !IsBlankLine(Last) && !IsFenceLine(Last) && !TMarkdownSyntax::Get().Heading.Match(Last);
}
} // namespace

std::vector<std::string> JoinParagraphLineList(const std::vector<std::string>& ALines) {
    std::vector<std::string> Output;
    bool InFence = false;
    for (const std::string& Line : ALines) {
        if (IsFenceLine(Line))
            InFence = !InFence;
        else if (!InFence && !IsBlankLine(Line) && !IsBlockStart(Line) && CanContinue(Output)) {
            Output.back().append(" ").append(TrimControl(Line));
            continue;
        }
        Output.push_back(Line);
    }
    return Output;
}

std::string JoinParagraphLines(std::string_view AMarkdown) {
    std::string Result;
    for (const std::string& Line : JoinParagraphLineList(SplitMarkdownLines(AMarkdown)))
        Result.append(Line).append("\r\n");
    return Result;
}
