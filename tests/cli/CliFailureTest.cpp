// Failures injected from outside the program: a destination that cannot be
// written, a full disk, and a run that is interrupted. Each must end with a
// clear message (or a clean exit) and leave nothing behind.

#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> NamesIn(const fs::path& AFolder) {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(AFolder))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

class CliFailure : public ::testing::Test {
protected:
    TTestFolder Folder;
    fs::path Work = Folder / "work"; // inputs and outputs
    fs::path Temp = Folder / "tmp";  // the program's temporary folder
    fs::path Password = Folder / "work" / "pw";
    fs::path Errors = Folder / "errors.txt"; // standard error of an interrupted run

    void SetUp() override {
        fs::create_directories(Work);
        fs::create_directories(Temp);
        WriteFileText(Password, "pw\n");
    }

    // Runs varnel through the shell so limits, the environment and a wrapper
    // command (to run as another user) can be set.
    TProcessResult RunWithShell(const std::string& ALimits, const std::vector<std::string>& AArgs,
                                const std::string& AWrapper = "") {
        std::string Command = ALimits + " TMPDIR=" + ShellQuoted(Temp.string()) + " exec " +
                              AWrapper + " " + ShellQuoted(VarnelBinary());
        for (const auto& A : AArgs)
            Command += " " + ShellQuoted(A);
        return RunProcess("/bin/bash", {"-c", Command});
    }

    // Runs varnel with AArgs and sends ASignal ADelay after it has started
    // writing its output, which goes to a hidden file in the work folder;
    // answers the wait status. Standard error goes to Errors.
    int InterruptWhileWriting(const std::vector<std::string>& AArgs, int ASignal,
                              std::chrono::milliseconds ADelay = std::chrono::milliseconds(100)) {
        const std::size_t NamesBefore = NamesIn(Work).size();
        std::string Command =
            "TMPDIR=" + ShellQuoted(Temp.string()) + " exec " + ShellQuoted(VarnelBinary());
        for (const auto& A : AArgs)
            Command += " " + ShellQuoted(A);
        Command += " 2>" + ShellQuoted(Errors.string());
        pid_t Pid = ::fork();
        if (Pid < 0)
            throw std::runtime_error("fork failed");
        if (Pid == 0) {
            ::execl("/bin/bash", "bash", "-c", Command.c_str(), nullptr);
            ::_exit(127);
        }
        auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (NamesIn(Work).size() == NamesBefore && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(ADelay);
        ::kill(Pid, ASignal);
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        return Status;
    }

    std::vector<std::string> EncryptArgs(const fs::path& AIn, const fs::path& AOut) {
        return {"encrypt", AIn.string(), "-o", AOut.string(), "--password-file", Password.string()};
    }
};

} // namespace

TEST_F(CliFailure, FileSizeLimitEndsWithAMessageAndNoLeftovers) {
    fs::path Input = Work / "big.bin", Container = Work / "big.tdf";
    WriteFileBytes(Input, PseudoRandomBytes(3 << 20));
    // 1024 blocks of 1 KiB: the payload cannot be written in full.
    auto Enc = RunWithShell("ulimit -f 1024;", EncryptArgs(Input, Container));
    EXPECT_EQ(Enc.ExitCode, 1) << Enc.Err;
    EXPECT_EQ(Enc.LastErrorLine().rfind("Encryption failed: ", 0), 0u) << Enc.Err;
    EXPECT_NE(Enc.LastErrorLine().find("File too large"), std::string::npos) << Enc.Err;
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"big.bin", "pw"}));
    EXPECT_TRUE(fs::is_empty(Temp));

    // A small container whose restored file exceeds the limit keeps the old file.
    fs::path Zeros = Work / "zeros.bin", Small = Work / "zeros.tdf";
    WriteFileBytes(Zeros, TBytes(8 << 20, 0));
    ASSERT_EQ(RunWithShell("", EncryptArgs(Zeros, Small)).ExitCode, 0);
    fs::path Restored = Work / "restored.bin";
    WriteFileText(Restored, "previous content");
    auto Dec = RunWithShell("ulimit -f 4096;", {"decrypt", Small.string(), "-o", Restored.string(),
                                                "--password-file", Password.string()});
    EXPECT_EQ(Dec.ExitCode, 1) << Dec.Err;
    EXPECT_EQ(Dec.LastErrorLine().rfind("Decryption failed: ", 0), 0u) << Dec.Err;
    EXPECT_NE(Dec.LastErrorLine().find("File too large"), std::string::npos) << Dec.Err;
    EXPECT_EQ(TextOf(ReadFileBytes(Restored)), "previous content");
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"big.bin", "pw", "restored.bin", "zeros.bin",
                                                       "zeros.tdf"}));
    EXPECT_TRUE(fs::is_empty(Temp));
}

TEST_F(CliFailure, DestinationFolderNotWritable) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "drops privileges with setpriv, which needs root";
    // Root may write anywhere, so the program runs as "nobody" here.
    fs::path Locked = Work / "locked";
    fs::create_directories(Locked);
    fs::path Input = Work / "in.txt";
    WriteFileText(Input, "data");
    for (const fs::path& P : {Folder.Path(), Work, Temp})
        fs::permissions(P, fs::perms::all, fs::perm_options::add);
    fs::permissions(Locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(Input, fs::perms::others_read, fs::perm_options::add);
    fs::permissions(Password, fs::perms::others_read, fs::perm_options::add);

    auto R = RunWithShell("", EncryptArgs(Input, Locked / "out.tdf"),
                          "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(R.ExitCode, 1) << R.Err;
    EXPECT_EQ(R.LastErrorLine(), "Encryption failed: Cannot create a temporary file in \"" +
                                     Locked.string() + "\": Permission denied");
    EXPECT_TRUE(fs::is_empty(Locked));
    EXPECT_TRUE(fs::is_empty(Temp));
}

TEST_F(CliFailure, InterruptedRunsLeaveNoOutput) {
    fs::path Input = Work / "large.bin";
    WriteFileBytes(Input, PseudoRandomBytes(96 << 20));
    for (int Signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(Signal);
        fs::path Container = Work / "large.tdf";
        const int Status = InterruptWhileWriting(EncryptArgs(Input, Container), Signal);
        EXPECT_FALSE(fs::exists(Container));
        if (Signal != SIGKILL) {
            // Caught: every temporary file is removed and the exit says why,
            // without a failure line.
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + Signal) << Status;
            EXPECT_TRUE(fs::is_empty(Temp));
            EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"large.bin", "pw"}));
            EXPECT_EQ(ReadFileBytes(Errors), TBytes());
        }
        // What SIGKILL leaves behind: nothing can run on it.
        for (const fs::path& Folder : {Temp, Work})
            for (const auto& Entry : fs::directory_iterator(Folder))
                if (Entry.path().filename().string().starts_with(".varnel-"))
                    fs::remove(Entry.path());
    }
}

// Ctrl-C stops a decryption through its cancellation token: the run unwinds,
// removes what it was restoring and ends as an interrupt, silently.
TEST_F(CliFailure, InterruptedDecryptionLeavesNoOutput) {
    fs::path Input = Work / "large.bin";
    fs::path Container = Work / "large.tdf";
    WriteFileBytes(Input, CompressibleBytes(96 << 20));
    ASSERT_EQ(RunWithShell("", EncryptArgs(Input, Container)).ExitCode, 0);
    fs::path Restored = Work / "restored.bin";
    // At once: restoring 96 MiB of text takes only a few tenths of a second.
    const int Status =
        InterruptWhileWriting({"decrypt", Container.string(), "-o", Restored.string(),
                               "--password-file", Password.string()},
                              SIGINT, std::chrono::milliseconds(0));
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + SIGINT) << Status;
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"large.bin", "large.tdf", "pw"}));
    EXPECT_TRUE(fs::is_empty(Temp));
    EXPECT_EQ(ReadFileBytes(Errors), TBytes());
}
