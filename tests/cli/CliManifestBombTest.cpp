// A container of a few dozen KB whose manifest inflates to 64 MiB of
// "pad":[0,0,...], and one padded only up to the size its payload allows:
// inspect and decrypt refuse both with a clear message and write nothing.

#include "support/ContainerEditor.h"
#include "support/PaddedManifest.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MiB = 1024 * 1024;

struct TBombCase {
    const char* Name;
    std::size_t ManifestBytes;
    // The message after the command's prefix, from the padded text's size and
    // the payload's.
    std::string (*Message)(std::size_t ATextSize, std::size_t APayloadSize);
};

void PrintTo(const TBombCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TBombCase BombCases[] = {
    {"BeyondTheSizeLimit", 64 * MiB,
     [](std::size_t ATextSize, std::size_t APayloadSize) {
         return "Manifest entry \"0.manifest.json\" is too large for its container: " +
                std::to_string(ATextSize) + " bytes, at most 4194404 beside a payload of " +
                std::to_string(APayloadSize) + " bytes.";
     }},
    // Within the size limit: the value budget (4096 + one per 3 bytes) stops it.
    {"WithinTheSizeLimit", 4 * MiB,
     [](std::size_t ATextSize, std::size_t) {
         return "Manifest JSON holds more values than its size allows (more than " +
                std::to_string(4096 + ATextSize / 3) + " in " + std::to_string(ATextSize) +
                " bytes).";
     }},
};

class CliManifestBomb : public testing::TestWithParam<TBombCase> {
protected:
    TTestFolder Folder;
    fs::path Temp = Folder / "tmp";

    TProcessResult Varnel(const std::vector<std::string>& AArguments) {
        std::vector<std::string> Arguments{"TMPDIR=" + Temp.string(), VarnelBinary()};
        Arguments.insert(Arguments.end(), AArguments.begin(), AArguments.end());
        return RunProcess("/usr/bin/env", Arguments);
    }
};

TEST_P(CliManifestBomb, IsRefusedByInspectAndDecryptWithoutWritingAnything) {
    fs::create_directories(Temp);
    const fs::path Plain = Folder / "plain.txt", Container = Folder / "bomb.tdf";
    const fs::path Password = Folder / "pw", Wrong = Folder / "wrong", Output = Folder / "out";
    WriteFileText(Plain, "short text");
    WriteFileText(Password, "the password\n");
    WriteFileText(Wrong, "not the password\n");
    ASSERT_EQ(Varnel({"encrypt", Plain.string(), "-o", Container.string(), "--password-file",
                      Password.string()})
                  .ExitCode,
              0);
    TZipEntries Entries = ReadZipEntries(Container);
    const std::string Text =
        PaddedManifest(TextOf(EntryOf(Entries, "0.manifest.json")), GetParam().ManifestBytes);
    EntryOf(Entries, "0.manifest.json") = BytesOf(Text);
    WriteZipEntries(Container, Entries);
    EXPECT_LT(fs::file_size(Container), 100000u) << "the bomb itself is small";
    const std::string Message =
        GetParam().Message(Text.size(), EntryOf(Entries, "0.payload").size());

    const TProcessResult Inspect = Varnel({"inspect", Container.string()});
    EXPECT_EQ(Inspect.ExitCode, 1);
    EXPECT_EQ(Inspect.LastErrorLine(), "Container inspection failed: " + Message);
    // Without -o the manifest is read first for the recorded file name.
    const std::vector<std::vector<std::string>> Decryptions{
        {"-o", Output.string(), "--password-file", Wrong.string()},
        {"-o", Output.string(), "--password-file", Password.string()},
        {"--password-file", Password.string()},
    };
    for (const std::vector<std::string>& Options : Decryptions) {
        std::vector<std::string> Arguments{"decrypt", Container.string()};
        Arguments.insert(Arguments.end(), Options.begin(), Options.end());
        const TProcessResult Decrypt = Varnel(Arguments);
        EXPECT_EQ(Decrypt.ExitCode, 1) << Options.size();
        EXPECT_EQ(Decrypt.LastErrorLine(), "Decryption failed: " + Message) << Options.size();
    }
    EXPECT_FALSE(fs::exists(Output));
    EXPECT_TRUE(fs::is_empty(Temp));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliManifestBomb, testing::ValuesIn(BombCases), CaseName);

} // namespace
