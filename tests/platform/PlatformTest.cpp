/*
 * Tests the platform layer: GUID text, temporary files and folders, and a replaceable clock.
 * Temporary files must be readable and writable by the owner only, must vanish when dropped
 * without a commit, and must replace an existing target on commit without leaving another name
 * behind. The clock test pins the time source and then releases it.
 */
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(Random, GuidIsUpperCaseVersion4) {
    // The third group must start with 4 and the fourth with 8, 9, A or B, and every hex digit must
    // be upper case.
    const std::regex Pattern("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::string A = NewGuidText(), B = NewGuidText();
    EXPECT_TRUE(std::regex_match(A, Pattern)) << A;
    EXPECT_NE(A, B);
}

TEST(TempFile, IsPrivateAndRemovedUnlessCommitted) {
    TTempFolder Folder(TempFolder(), "varnel-test-");
    fs::path Kept;
    {
        TTempFile Dropped(Folder.Path(), "drop-");
        struct stat St {};
        ASSERT_EQ(::stat(Dropped.Path().c_str(), &St), 0);
        // Masking with 0777 drops the file-type bits, so 0600 means read and write for the owner
        // and nothing for anyone else.
        EXPECT_EQ(St.st_mode & 0777, 0600u);
        Kept = Dropped.Path();
    }
    EXPECT_FALSE(fs::exists(Kept));

    fs::path Target = Folder.Path() / "target.bin";
    std::ofstream(Target) << "old";
    {
        TTempFile Temp(Folder.Path(), "keep-");
        Temp.File().Write(BytesOf("new"));
        Temp.CommitTo(Target);
    }
    std::ifstream In(Target);
    std::string Content;
    In >> Content;
    EXPECT_EQ(Content, "new");
    // Only target.bin may remain: the committed temporary file must leave no second name in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 1);
}

TEST(TempFile, RaisesInMissingFolder) {
    EXPECT_THROW(TTempFile("/nonexistent-varnel-folder", "x-"), EVarnelError);
}

TEST(Clock, CanBePinnedForTests) {
    auto Fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    SetClockForTesting([Fixed] { return Fixed; });
    EXPECT_EQ(NowUtc(), Fixed);
    // An empty function restores the real clock; the check after it relies on real time differing
    // from the pinned instant.
    SetClockForTesting({});
    EXPECT_NE(NowUtc(), Fixed);
}
