// Arguments refused before anything is written: an output that is the input
// itself (by name, hard link or symbolic link) and an input that is not a
// regular file.

#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class CliRefusal : public ::testing::Test {
protected:
    TTestFolder Folder;
    fs::path Plain = Folder / "plain.txt";
    fs::path Container = Folder / "plain.tdf";
    fs::path Password = Folder / "pw";

    void SetUp() override {
        WriteFileText(Password, "pw\n");
        WriteFileText(Plain, "the plain text");
        ASSERT_EQ(RunVarnel({"encrypt", Plain.string(), "-o", Container.string(), "--password-file",
                             Password.string()})
                      .ExitCode,
                  0);
    }
};

struct TSameFileCase {
    const char* Name;
    const char* Command;
    const char* Input;  // name in the folder
    const char* Output; // name in the folder
};
void PrintTo(const TSameFileCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TSameFileCase SameFileCases[] = {
    {"EncryptOverItself", "encrypt", "plain.txt", "plain.txt"},
    {"EncryptOverAHardLink", "encrypt", "plain.txt", "hard-plain"},
    {"EncryptOverASymlink", "encrypt", "plain.txt", "soft-plain"},
    {"EncryptFromASymlink", "encrypt", "soft-plain", "plain.txt"},
    {"DecryptOverItself", "decrypt", "plain.tdf", "plain.tdf"},
    {"DecryptOverAHardLink", "decrypt", "plain.tdf", "hard-tdf"},
    {"DecryptOverASymlink", "decrypt", "plain.tdf", "soft-tdf"},
};

class CliSameFile : public CliRefusal, public ::testing::WithParamInterface<TSameFileCase> {};

} // namespace

TEST_P(CliSameFile, IsRefusedAndChangesNothing) {
    fs::create_hard_link(Plain, Folder / "hard-plain");
    fs::create_symlink(Plain, Folder / "soft-plain");
    fs::create_hard_link(Container, Folder / "hard-tdf");
    fs::create_symlink(Container, Folder / "soft-tdf");
    const TBytes PlainBefore = ReadFileBytes(Plain), ContainerBefore = ReadFileBytes(Container);
    const std::vector<std::string> NamesBefore = NamesIn(Folder.Path());

    const TSameFileCase& C = GetParam();
    auto Run = RunVarnel({C.Command, (Folder / C.Input).string(), "-o",
                          (Folder / C.Output).string(), "--password-file", Password.string()});
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.LastErrorLine(), std::string(C.Command[0] == 'e' ? "Encryption" : "Decryption") +
                                       " failed: The output file is the input file.");
    EXPECT_EQ(ReadFileBytes(Plain), PlainBefore);
    EXPECT_EQ(ReadFileBytes(Container), ContainerBefore);
    EXPECT_EQ(NamesIn(Folder.Path()), NamesBefore);
    EXPECT_TRUE(fs::is_symlink(Folder / "soft-plain") && fs::is_symlink(Folder / "soft-tdf"));
}

INSTANTIATE_TEST_SUITE_P(Table, CliSameFile, ::testing::ValuesIn(SameFileCases), CaseName);

// A FIFO without a writer would make opening it wait forever; a device or a
// folder has no size to record. Each is refused at once, naming what it is.
TEST_F(CliRefusal, NonRegularInputsAreRefusedWithoutWaiting) {
    const fs::path Fifo = Folder / "fifo", Sub = Folder / "sub";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    fs::create_directories(Sub);
    const struct {
        fs::path Input;
        const char* Kind;
    } Cases[] = {{Fifo, "a FIFO"}, {"/dev/zero", "a device"}, {Sub, "a folder"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Kind);
        const fs::path Output = Folder / "out.tdf";
        // timeout: a run that hangs fails here instead of stopping the suite
        auto Run =
            RunProcess("/usr/bin/timeout", {"20", VarnelBinary(), "encrypt", C.Input.string(), "-o",
                                            Output.string(), "--password-file", Password.string()});
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
        EXPECT_EQ(Run.LastErrorLine(), "Encryption failed: The input \"" + C.Input.string() +
                                           "\" is " + C.Kind + ", not a regular file.");
        EXPECT_FALSE(fs::exists(Output));
    }
    EXPECT_EQ(NamesIn(Folder.Path()),
              (std::vector<std::string>{"fifo", "plain.tdf", "plain.txt", "pw", "sub"}));
}
