#pragma once

#include "docs/PcreRegex.h"

#include <string_view>

// The patterns of the Markdown subset the documentation viewer understands,
// compiled once for the whole program. Matched against one line without its
// line break.
struct TMarkdownSyntax {
    TPcreRegex Heading{R"(^(#{1,4})\s+(.*)$)"};          // level marks, text
    TPcreRegex BulletItem{R"(^(\s*)[*\-]\s+(.*)$)"};     // indent, text
    TPcreRegex NumberedItem{R"(^(\s*)(\d+\.)\s+(.*)$)"}; // indent, number, text
    // Alternatives in priority order: bold, code span, italic, web address.
    TPcreRegex InlineMarkup{R"((\*\*.+?\*\*)|(`[^`]+?`)|(\*[^*\s][^*]*?\*)|(https?://\S+))"};

    static const TMarkdownSyntax& Get();
};

// Trimming removes every leading and trailing character up to U+0020.
std::string_view TrimControl(std::string_view AText);
bool IsBlankLine(std::string_view ALine);
// A fence opens or closes a code block; text after the backticks is ignored.
bool IsFenceLine(std::string_view ALine);
// A line that starts a heading, a bullet item or a numbered item.
bool IsBlockStart(std::string_view ALine);
