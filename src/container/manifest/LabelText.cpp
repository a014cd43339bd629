/*
 * Converts label text to its stored form and back. It trims blanks, splits comma lists, maps
 * classification words to one-letter codes and renders codes and lists for display.
 * MapClassification and ClassificationName read the same table in opposite directions, so a row
 * added there is both accepted on input and used for display.
 */
#include "container/manifest/LabelText.h"

#include "platform/Error.h"
#include "platform/TextCompare.h"

#include <algorithm>
#include <array>

namespace {

// Every byte up to 0x20 counts as blank. The unsigned cast stops bytes of 0x80 and above, such as
// UTF-8 continuation bytes, from reading as negative and being trimmed.
bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= 0x20;
}

// One table row: an accepted spelling and the code it maps to. Several spellings share one code.
struct TClassificationWord {
    std::string_view Word;
    std::string_view Code;
};

// The first full word of each code is the name it is shown with.
constexpr std::array<TClassificationWord, 14> ClassificationWords{{
    {"P", "P"},
    {"PUBLIC", "P"},
    {"O", "O"},
    {"OFFICIAL", "O"},
    {"UNCLASSIFIED", "O"},
    {"R", "R"},
    {"RESTRICTED", "R"},
    {"C", "C"},
    {"CONFIDENTIAL", "C"},
    {"S", "S"},
    {"SECRET", "S"},
    {"T", "T"},
    {"TOP SECRET", "T"},
    {"TOPSECRET", "T"},
}};

} // namespace

std::string TrimText(std::string_view AText) {
    auto First = std::find_if_not(AText.begin(), AText.end(), IsBlank);
    // base() turns the reverse iterator into the position one past the last non-blank byte. On an
    // all-blank text First ends up past Last, which is why the result checks First < Last.
    auto Last = std::find_if_not(AText.rbegin(), AText.rend(), IsBlank).base();
    return First < Last ? std::string(First, Last) : std::string();
}

std::vector<std::string> SplitLabelList(std::string_view AText) {
    std::vector<std::string> Items;
    std::size_t Start = 0;
    // The <= lets the loop run once more after the last comma, so the piece after it is read. For
    // example, "A, ,B," gives A and B: the blank piece and the final empty piece trim to nothing
    // and are dropped.
    while (Start <= AText.size()) {
        std::size_t Comma = AText.find(',', Start);
        if (Comma == std::string_view::npos)
            Comma = AText.size();
        std::string Item = TrimText(AText.substr(Start, Comma - Start));
        if (!Item.empty())
            Items.push_back(std::move(Item));
        Start = Comma + 1;
    }
    return Items;
}

std::string MapClassification(std::string_view AText) {
    std::string Trimmed = TrimText(AText);
    for (const auto& Entry : ClassificationWords)
        if (SameTextIgnoringCase(Trimmed, Entry.Word))
            return std::string(Entry.Code);
    // A match needs the whole trimmed spelling, with letter case ignored, so " secret " gives "S"
    // while "TOP-SECRET" reaches this throw. The message quotes the text untrimmed.
    throw EVarnelError("Unsupported oLABEL classification \"" + std::string(AText) + "\".");
}

std::string_view ClassificationName(std::string_view ACode) {
    for (const auto& Entry : ClassificationWords)
        if (Entry.Code == ACode && Entry.Word != ACode)
            return Entry.Word;
    return {};
}

std::string DescribeClassification(const std::string& ACode) {
    std::string_view Name = ClassificationName(ACode);
    return Name.empty() ? ACode : ACode + " (" + std::string(Name) + ")";
}

std::string JoinLabelList(const std::vector<std::string>& AItems) {
    std::string Text;
    for (const auto& Item : AItems)
        Text += (Text.empty() ? "" : ", ") + Item;
    return Text.empty() ? "(none)" : Text;
}
