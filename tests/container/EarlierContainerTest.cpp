// Containers written by earlier builds must keep opening: their payload is
// one zlib stream from a single compressor, the current writer's comes from
// parallel blocks, and both are read by the same code.

#include "container/TTDFManager.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const fs::path FixtureFolder = TestFixtureFolder();

// The password file as the command line reads it: one trailing newline dropped.
std::string FixturePassword() {
    std::string Text = TextOf(ReadFileBytes(FixtureFolder / "legacy-password.txt"));
    if (!Text.empty() && Text.back() == '\n')
        Text.pop_back();
    return Text;
}

TEST(EarlierContainer, SingleThreadedContainerStillDecrypts) {
    TTestFolder Folder;
    TTDFManager::DecryptFile((FixtureFolder / "legacy-single-thread.tdf").string(),
                             (Folder / "restored.txt").string(), nullptr, FixturePassword());
    EXPECT_EQ(ReadFileBytes(Folder / "restored.txt"),
              ReadFileBytes(FixtureFolder / "legacy-plain.txt"));
}

} // namespace
