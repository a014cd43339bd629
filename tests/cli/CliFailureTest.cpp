// Failures injected from outside the program: a destination that cannot be
// written, a full disk, and a run that is interrupted. Each must end with a
// clear message (or a clean exit) and leave nothing behind.

#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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

    // Runs varnel with AArgs and sends ASignal once it has written more than
    // AWritten bytes to its output's temporary file; answers the wait status.
    // Standard error goes to Errors.
    int InterruptWhileWriting(const std::vector<std::string>& AArgs, int ASignal,
                              std::uint64_t AWritten = 1 << 20) {
        return ActWhileWriting(
            AArgs, [ASignal](pid_t APid) { ::kill(APid, ASignal); }, AWritten);
    }

    // Runs varnel with AArgs and calls AAction with its process id once it
    // has written more than AWritten bytes to its output's temporary file
    // (unnamed, in the work folder: a deleted file among its descriptors);
    // answers the wait status. It runs in the work folder; standard error goes
    // to Errors.
    int ActWhileWriting(const std::vector<std::string>& AArgs,
                        const std::function<void(pid_t)>& AAction, std::uint64_t AWritten) {
        std::string Command = "cd " + ShellQuoted(Work.string()) +
                              " && TMPDIR=" + ShellQuoted(Temp.string()) + " exec " +
                              ShellQuoted(VarnelBinary());
        for (const auto& A : AArgs)
            Command += " " + ShellQuoted(A);
        Command += " 2>" + ShellQuoted(Errors.string());
        const pid_t Pid = ::fork();
        if (Pid < 0)
            throw std::runtime_error("fork failed");
        if (Pid == 0) {
            ::execl("/bin/bash", "bash", "-c", Command.c_str(), nullptr);
            ::_exit(127);
        }
        const fs::path Descriptors = "/proc/" + std::to_string(Pid) + "/fd";
        const auto Writing = [&] {
            std::error_code Ec;
            for (const auto& Entry : fs::directory_iterator(Descriptors, Ec)) {
                const std::string Target = fs::read_symlink(Entry.path(), Ec).string();
                const std::uintmax_t Size = fs::file_size(Entry.path(), Ec);
                if (!Ec && Target.starts_with(Work.string() + "/") &&
                    Target.ends_with(" (deleted)") && Size > AWritten)
                    return true;
            }
            return false;
        };
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Writing() && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(Writing()) << "the run never wrote its temporary file";
        AAction(Pid);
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

// Whatever ends a run, nothing of it is left: not the output, not a
// temporary file, in the destination folder or the temporary folder. Caught
// signals end the run with 128 plus their number. (SIGPIPE is ignored by the
// command line: a closed pipe shows as a write error.)
TEST_F(CliFailure, InterruptedRunsLeaveNothing) {
    const fs::path Input = Work / "large.bin", Container = Work / "large.tdf";
    WriteFileBytes(Input, PseudoRandomBytes(96 << 20));
    for (int Signal : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGKILL}) {
        SCOPED_TRACE("encryption ended by " + std::string(strsignal(Signal)));
        const int Status = InterruptWhileWriting(EncryptArgs(Input, Container), Signal, 1 << 20);
        if (Signal != SIGKILL) {
            // Caught: the exit says why, without a failure line.
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + Signal) << Status;
            EXPECT_EQ(ReadFileBytes(Errors), TBytes());
        } else {
            EXPECT_TRUE(WIFSIGNALED(Status)) << Status;
        }
        EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"large.bin", "pw"}));
        EXPECT_TRUE(fs::is_empty(Temp));
    }

    // Zeros, sparse on disk: a small container that restores to 256 MiB.
    const fs::path Zeros = Work / "zeros.bin", Small = Work / "zeros.tdf";
    fs::remove(Input);
    { std::ofstream(Zeros) << ""; }
    fs::resize_file(Zeros, 256u << 20);
    ASSERT_EQ(RunWithShell("", EncryptArgs(Zeros, Small)).ExitCode, 0);
    const fs::path Restored = Work / "restored.bin";
    for (int Signal : {SIGTERM, SIGQUIT, SIGKILL}) {
        SCOPED_TRACE("decryption ended by " + std::string(strsignal(Signal)));
        const int Status =
            InterruptWhileWriting({"decrypt", Small.string(), "-o", Restored.string(),
                                   "--password-file", Password.string()},
                                  Signal, 8u << 20);
        EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : WTERMSIG(Status),
                  Signal == SIGKILL ? SIGKILL : 128 + Signal);
        EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"pw", "zeros.bin", "zeros.tdf"}));
        EXPECT_TRUE(fs::is_empty(Temp));
    }
}

// Without -o the default name is kept if a file appears there while the
// container is being written, not only if it was there at the start.
TEST_F(CliFailure, DefaultOutputKeepsAFileThatAppearsDuringTheRun) {
    const fs::path Input = Work / "large.bin", Container = Work / "large.bin.tdf";
    WriteFileBytes(Input, PseudoRandomBytes(32 << 20));
    // AShown: the name as the message gives it.
    const auto ExpectKept = [&](int AStatus, const fs::path& AKept, const std::string& AShown,
                                const std::string& AFailed) {
        ASSERT_TRUE(WIFEXITED(AStatus));
        EXPECT_EQ(WEXITSTATUS(AStatus), 1);
        EXPECT_EQ(TextOf(ReadFileBytes(Errors)),
                  AFailed + " failed: \"" + AShown + "\" already exists and is kept.\n");
        EXPECT_EQ(TextOf(ReadFileBytes(AKept)), "made meanwhile");
        EXPECT_TRUE(fs::is_empty(Temp));
    };
    ExpectKept(ActWhileWriting(
                   {"encrypt", Input.string(), "--password-file", Password.string()},
                   [&](pid_t) { WriteFileText(Container, "made meanwhile"); }, 1 << 20),
               Container, Container.string(), "Encryption");
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"large.bin", "large.bin.tdf", "pw"}));

    // Decryption names its result after the recorded name, in the current folder.
    fs::remove(Container);
    ASSERT_EQ(RunWithShell("", EncryptArgs(Input, Container)).ExitCode, 0);
    fs::rename(Input, Work / "original.bin");
    ExpectKept(ActWhileWriting(
                   {"decrypt", Container.string(), "--password-file", Password.string()},
                   [&](pid_t) { WriteFileText(Input, "made meanwhile"); }, 1 << 20),
               Input, "large.bin", "Decryption");
    EXPECT_EQ(NamesIn(Work),
              (std::vector<std::string>{"large.bin", "large.bin.tdf", "original.bin", "pw"}));
}

// A co-user who may write the destination folder (shared, without the sticky
// bit) keeps trying to read the temporary files and to swap them for files
// of their own, and has planted a symbolic link under the output's name. The
// outputs stay this user's, private, with the right content; nothing is read.
TEST_F(CliFailure, ACoUserCannotReadOrSwapTheTemporaryFiles) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the co-user with setpriv, which needs root";
    const fs::path Shared = Folder / "shared", Loot = Folder / "loot";
    fs::create_directories(Shared);
    fs::create_directories(Loot);
    for (const fs::path& P : {Folder.Path(), Shared, Loot})
        fs::permissions(P, fs::perms::all);
    const fs::path Input = Work / "plain.bin", Container = Shared / "plain.tdf",
                   Restored = Shared / "restored.bin", Trap = Loot / "trap";
    const TBytes Plain = PseudoRandomBytes(24 << 20, 7);
    WriteFileBytes(Input, Plain);
    WriteFileText(Trap, "");
    ASSERT_EQ(::chown(Trap.c_str(), 65534, 65534), 0);
    fs::create_symlink(Trap, Restored);

    const std::string Script =
        "cd " + ShellQuoted(Shared.string()) + " || exit 1; while [ ! -e ../stop ]; do " +
        "for f in .varnel-*; do [ -e \"$f\" ] || continue; " +
        "cat -- \"$f\" >> ../loot/stolen 2>/dev/null; " +
        "mv -f -- \"$f\" \"../loot/$f\" 2>/dev/null && printf evil > \"$f\"; done; done";
    const pid_t CoUser = ::fork();
    if (CoUser == 0) {
        ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                 "/bin/bash", "-c", Script.c_str(), nullptr);
        ::_exit(127);
    }
    const auto Check = [&](const TProcessResult& ARun, const fs::path& AOutput) {
        // The one honest way to lose: the swap is caught at the very end.
        if (ARun.ExitCode == 1) {
            EXPECT_NE(ARun.LastErrorLine().find("another program replaced it"), std::string::npos)
                << ARun.Err;
            return false;
        }
        EXPECT_EQ(ARun.ExitCode, 0) << ARun.Err;
        struct stat St {};
        EXPECT_EQ(::lstat(AOutput.c_str(), &St), 0);
        EXPECT_TRUE(S_ISREG(St.st_mode));
        EXPECT_EQ(St.st_uid, 0u) << "the output is the co-user's file";
        EXPECT_EQ(St.st_mode & 07777, 0600u);
        return true;
    };
    const bool Encrypted = Check(RunWithShell("", EncryptArgs(Input, Container)), Container);
    if (Encrypted) {
        auto Dec = RunWithShell("", {"decrypt", Container.string(), "-o", Restored.string(),
                                     "--password-file", Password.string()});
        if (Check(Dec, Restored)) {
            EXPECT_TRUE(ReadFileBytes(Restored) == Plain);
        }
    }
    WriteFileText(Folder / "stop", "");
    ::waitpid(CoUser, nullptr, 0);
    EXPECT_FALSE(fs::exists(Loot / "stolen") && fs::file_size(Loot / "stolen") > 0)
        << "the co-user read a temporary file";
    EXPECT_EQ(fs::file_size(Trap), 0u) << "the output was written through the planted link";
}

// Ctrl-C stops a decryption through its cancellation token: the run unwinds,
// removes what it was restoring and ends as an interrupt, silently.
TEST_F(CliFailure, InterruptedDecryptionLeavesNoOutput) {
    fs::path Input = Work / "large.bin";
    fs::path Container = Work / "large.tdf";
    WriteFileBytes(Input, CompressibleBytes(96 << 20));
    ASSERT_EQ(RunWithShell("", EncryptArgs(Input, Container)).ExitCode, 0);
    fs::path Restored = Work / "restored.bin";
    const int Status =
        InterruptWhileWriting({"decrypt", Container.string(), "-o", Restored.string(),
                               "--password-file", Password.string()},
                              SIGINT);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + SIGINT) << Status;
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"large.bin", "large.tdf", "pw"}));
    EXPECT_TRUE(fs::is_empty(Temp));
    EXPECT_EQ(ReadFileBytes(Errors), TBytes());
}
