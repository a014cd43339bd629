/*
 * Table tests for the label and file-name helpers: classification words mapped to one-letter codes
 * and back, comma-separated label lists, file-name safety checks, the last path component, MIME
 * types chosen by extension, and UTC timestamp text. Each test feeds a small table of inputs and
 * expected outputs. Rejections are checked by the exact message thrown, with an empty message
 * meaning no exception.
 */
#include "container/manifest/LabelText.h"
#include "container/manifest/MimeTypes.h"
#include "container/manifest/SafeFileName.h"
#include "container/manifest/Timestamp.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(MapClassification, AcceptedWordsAndRejections) {
    struct TCase {
        const char* Input;
        const char* Code; // nullptr: rejected
    };
    // The cases show that outer whitespace (tabs and newlines included) is trimmed and case is
    // ignored. Single letters and "TOPSECRET" are accepted, while punctuation, empty text and a
    // doubled inner space are refused.
    const TCase Cases[] = {
        {"  top secret ", "T"},   {"Unclassified", "O"}, {"PUBLIC", "P"},       {"p", "P"},
        {"official", "O"},        {"Restricted", "R"},   {"confidential", "C"}, {"S", "S"},
        {"TOPSECRET", "T"},       {"\tsecret\n", "S"},   {"SECRET!", nullptr},  {"", nullptr},
        {"TOP  SECRET", nullptr},
    };
    for (const auto& C : Cases) {
        if (C.Code)
            EXPECT_EQ(MapClassification(C.Input), C.Code) << C.Input;
        else
            EXPECT_THAT([&] { MapClassification(C.Input); },
                        ThrowsMessage<EVarnelError>(
                            std::string("Unsupported oLABEL classification \"") + C.Input + "\"."));
    }
}

TEST(ClassificationName, NamesEachStoredCodeWithAWordThatMapsBack) {
    const std::pair<const char*, const char*> Names[] = {
        {"P", "PUBLIC"},       {"O", "OFFICIAL"}, {"R", "RESTRICTED"},
        {"C", "CONFIDENTIAL"}, {"S", "SECRET"},   {"T", "TOP SECRET"},
    };
    for (const auto& [Code, Name] : Names) {
        EXPECT_EQ(ClassificationName(Code), Name) << Code;
        // The round trip shows each stored code's name maps back to the same code through
        // MapClassification.
        EXPECT_EQ(MapClassification(ClassificationName(Code)), Code) << Code;
    }
    // Only codes as stored have a name: not words, lower case or padding.
    for (const char* Other : {"s", " S", "SECRET", "X", ""})
        EXPECT_EQ(ClassificationName(Other), "") << Other;
}

TEST(SplitLabelList, TrimsAndDropsEmptyItems) {
    using L = std::vector<std::string>;
    // Empty and blank items are dropped. Duplicates stay, and spaces inside an item stay.
    EXPECT_EQ(SplitLabelList(" USA , , FVEY ,"), (L{"USA", "FVEY"}));
    EXPECT_EQ(SplitLabelList("A,A"), (L{"A", "A"}));
    EXPECT_EQ(SplitLabelList("  "), L{});
    EXPECT_EQ(SplitLabelList(""), L{});
    EXPECT_EQ(SplitLabelList("TECHNICAL DATA"), L{"TECHNICAL DATA"});
}

TEST(CheckSafeFileName, Table) {
    const std::string Unsafe = "Manifest payload.source.fileName is not a safe filename.";
    const std::string Invalid = "Invalid characters in path";
    struct TCase {
        std::string Name;
        std::string Expected; // empty: safe
    };
    // "Unsafe" covers the ".." sequence, path separators, a colon and an empty name; "Invalid"
    // covers quotes, angle brackets, pipe and control characters. Wildcards and non-ASCII letters
    // pass. "x>/y" has both a '>' and a '/' but gets the invalid-character message.
    const TCase Cases[] = {
        {"report.pdf", ""},     {"Grüße und Ärger.txt", ""}, {"a*b?.txt", ""}, {"..", Unsafe},
        {"a..b", Unsafe},       {"dir/file", Unsafe},        {"c:x", Unsafe},  {"a\\b", Unsafe},
        {"", Unsafe},           {"a\"b", Invalid},           {"a<b", Invalid}, {"a|b", Invalid},
        {"tab\there", Invalid}, {"x>/y", Invalid},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ThrownMessage([&] { CheckSafeFileName(C.Name); }), C.Expected) << C.Name;
}

TEST(LastPathComponent, TakesTextAfterLastSolidus) {
    EXPECT_EQ(LastPathComponent("/home/u/report.pdf"), "report.pdf");
    EXPECT_EQ(LastPathComponent("report.pdf"), "report.pdf");
    EXPECT_EQ(LastPathComponent("/home/u/.."), "..");
    // A trailing solidus leaves nothing after it, so the result is empty.
    EXPECT_EQ(LastPathComponent("/home/u/"), "");
}

TEST(GetMimeTypeForFile, LastExtensionLowered) {
    // Only the last extension counts, lowered first: "tar.gz" is looked up as "gz" and falls back
    // to octet-stream. A dot in a directory name with no extension on the file gives octet-stream
    // too.
    const std::pair<const char*, const char*> Cases[] = {
        {"archive.tar.gz", "application/octet-stream"},
        {"REPORT.PDF", "application/pdf"},
        {"README", "application/octet-stream"},
        {"notes.Md", "text/markdown"},
        {"page.HTM", "text/html"},
        {"photo.jpeg", "image/jpeg"},
        {"/dir.with.dot/file", "application/octet-stream"},
        {"deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    for (const auto& [Name, Mime] : Cases)
        EXPECT_EQ(GetMimeTypeForFile(Name), Mime) << Name;
}

TEST(FormatUtcTimestamp, DropsFractions) {
    using namespace std::chrono;
    auto Moment =
        sys_days{year{2026} / 3 / 9} + hours{9} + minutes{30} + seconds{15} + milliseconds{900};
    // The 900 milliseconds are dropped rather than rounded, so the seconds stay at 15.
    EXPECT_EQ(FormatUtcTimestamp(Moment), "2026-03-09T09:30:15Z");
}
