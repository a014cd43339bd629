/*
 * Holds the single shared pattern set and the line tests built on it that joining and rendering
 * Markdown lines rely on.
 */
#include "docs/MarkdownSyntax.h"

const TMarkdownSyntax& TMarkdownSyntax::Get() {
    static const TMarkdownSyntax Syntax;
    return Syntax;
}

std::string_view TrimControl(std::string_view AText) {
    // The cast to unsigned char keeps UTF-8 bytes of 0x80 and above, which are negative as char,
    // from counting as control.
    auto IsControl = [](char C) { return static_cast<unsigned char>(C) <= 0x20; };
    while (!AText.empty() && IsControl(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsControl(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

bool IsBlankLine(std::string_view ALine) {
    return TrimControl(ALine).empty();
}

bool IsFenceLine(std::string_view ALine) {
    return TrimControl(ALine).starts_with("```");
}

bool IsBlockStart(std::string_view ALine) {
    const TMarkdownSyntax& Syntax = TMarkdownSyntax::Get();
    return Syntax.Heading.Match(ALine) || Syntax.BulletItem.Match(ALine) ||
           Syntax.NumberedItem.Match(ALine);
}
