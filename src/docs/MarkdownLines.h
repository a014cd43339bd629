#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits at CR LF, a lone CR or a lone LF; a break at the very end adds no
// empty line.
std::vector<std::string> SplitMarkdownLines(std::string_view AText);

// Joins soft-wrapped continuation lines to the paragraph or list item they
// continue; headings, blank lines and fenced code stay as written.
std::vector<std::string> JoinParagraphLineList(const std::vector<std::string>& ALines);

// The joined lines, each followed by CR LF.
std::string JoinParagraphLines(std::string_view AMarkdown);
