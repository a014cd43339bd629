#pragma once

#include <string>
#include <string_view>
#include <vector>

// Removes leading and trailing blanks and control characters (bytes up to
// U+0020), the way every label and path field is trimmed.
std::string TrimText(std::string_view AText);

// Splits a comma-separated label list: every piece trimmed, empty pieces
// dropped, order and duplicates kept.
std::vector<std::string> SplitLabelList(std::string_view AText);

// Maps a classification word to its one-letter code ("P", "O", "R", "C", "S",
// "T"); raises "Unsupported oLABEL classification "<text>"." otherwise.
std::string MapClassification(std::string_view AText);

// The word that names a one-letter classification code exactly as stored
// ("TOP SECRET" for "T"), or an empty view for any other text.
std::string_view ClassificationName(std::string_view ACode);

// "S (SECRET)": a stored classification code with its name; a code without a
// name is shown as stored.
std::string DescribeClassification(const std::string& ACode);

// "USA, FVEY": a stored label list for display; "(none)" when it is empty.
std::string JoinLabelList(const std::vector<std::string>& AItems);
