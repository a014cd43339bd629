// Temporary files: unnamed while they are written, named only when committed;
// on file systems without unnamed files, named after their process, removed
// on interrupts and by later runs once their process is gone.

#include "platform/TempFile.h"
#include "platform/Interrupts.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TNames = std::vector<std::string>;

// Returns the whole st_mode, and callers mask it with 07777. If stat fails, the expectation fails
// and the zero-initialised mode is returned.
mode_t ModeOf(const fs::path& APath) {
    struct stat St {};
    EXPECT_EQ(::stat(APath.c_str(), &St), 0) << APath;
    return St.st_mode;
}

// A child process that makes a temporary file in AFolder (named only, unless
// AUnnamed), reports through a pipe that it did, then waits to be killed.
class TTempFileHolder {
public:
    // The fork follows a set order. The child chooses the naming mode, runs ABefore (for example
    // to install handlers), creates and writes the file, reports over the pipe and then pauses.
    // The parent waits for that one byte.
    TTempFileHolder(const fs::path& AFolder, bool AUnnamed = false,
                    std::function<void()> ABefore = {}) {
        int Pipe[2];
        if (::pipe(Pipe) != 0)
            throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            ::close(Pipe[0]);
            // Without AUnnamed, the child forces named files so that its file shows up in the
            // folder.
            UseNamedTempFilesOnly(!AUnnamed);
            if (ABefore)
                ABefore();
            // The prefix matches the one the tests use, so a later run scanning the folder treats
            // this file as a left-over.
            TTempFile Temp(AFolder, ".varnel-part-");
            Temp.File().Write(BytesOf("secret"));
            (void)!::write(Pipe[1], "x", 1);
            // pause keeps the child alive until a signal ends it.
            for (;;)
                ::pause();
        }
        ::close(Pipe[1]);
        char Ready;
        // The parent closed its write end, so if the child dies before reporting, read returns 0
        // instead of blocking and Ready is false.
        FReady = ::read(Pipe[0], &Ready, 1) == 1;
        ::close(Pipe[0]);
    }
    ~TTempFileHolder() {
        // The child is reaped here only if EndWith has not done it already, so no zombie is left
        // and a reused pid is never signalled.
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    bool Ready() const { return FReady; }
    pid_t Pid() const { return FPid; }

    // Sends ASignal and answers how the process ended.
    int EndWith(int ASignal) {
        ::kill(FPid, ASignal);
        int Status = 0;
        ::waitpid(FPid, &Status, 0);
        FEnded = true;
        return Status;
    }

private:
    pid_t FPid = -1;
    bool FReady = false;
    bool FEnded = false;
};

} // namespace

TEST(TempFile, HasNoNameUntilCommittedAndIsPrivate) {
    TTestFolder Folder;
    TTempFile Temp(Folder.Path(), ".varnel-part-");
    Temp.File().Write(BytesOf("restored text"));
    // The folder lists nothing, yet Path() still reads the written bytes.
    EXPECT_EQ(NamesIn(Folder.Path()), TNames{}) << "no name another user could open or replace";
    EXPECT_EQ(TextOf(ReadFileBytes(Temp.Path())), "restored text");
    EXPECT_EQ(ModeOf(Temp.Path()) & 07777, 0600u);

    // A symbolic link under the destination's name is replaced, not followed.
    const fs::path Target = Folder / "out.bin", Elsewhere = Folder / "elsewhere.bin";
    WriteFileText(Elsewhere, "untouched");
    // Before the commit, Target is a symbolic link pointing at Elsewhere.
    fs::create_symlink(Elsewhere, Target);
    Temp.CommitTo(Target);
    // Both names remain: Elsewhere kept its text, and out.bin is now a regular file holding the
    // committed bytes.
    EXPECT_EQ(NamesIn(Folder.Path()), (TNames{"elsewhere.bin", "out.bin"}));
    EXPECT_FALSE(fs::is_symlink(Target));
    EXPECT_EQ(ModeOf(Target) & 07777, 0600u);
    EXPECT_EQ(TextOf(ReadFileBytes(Target)), "restored text");
    EXPECT_EQ(TextOf(ReadFileBytes(Elsewhere)), "untouched");
}

TEST(TempFile, ScratchFilesNeverShowANameOnEitherPath) {
    // The loop runs once with unnamed files allowed and once with named files forced.
    for (const bool NamedOnly : {false, true}) {
        SCOPED_TRACE(NamedOnly ? "named only" : "unnamed");
        UseNamedTempFilesOnly(NamedOnly);
        TTestFolder Folder;
        {
            TTempFile Scratch(Folder.Path());
            Scratch.File().Write(BytesOf("metadata copy"));
            EXPECT_EQ(NamesIn(Folder.Path()), TNames{});
            EXPECT_EQ(TextOf(ReadFileBytes(Scratch.Path())), "metadata copy");
            // A scratch file, made without a prefix, refuses to be committed.
            EXPECT_THROW(Scratch.CommitTo(Folder / "x"), std::logic_error);
        }
        // The default mode is restored so that the next iteration and later tests do not inherit
        // named-only.
        UseNamedTempFilesOnly(false);
    }
}

TEST(TempFile, NamedFallbackCarriesTheProcessIdAndGoesAway) {
    TNamedTempFilesOnly Named;
    TTestFolder Folder;
    // A named file is the prefix, the process id, a dash and six letters or digits.
    const std::regex Pattern("\\.varnel-part-" + std::to_string(::getpid()) + "-[A-Za-z0-9]{6}");
    {
        TTempFile Dropped(Folder.Path(), ".varnel-part-");
        const TNames Names = NamesIn(Folder.Path());
        ASSERT_EQ(Names.size(), 1u);
        EXPECT_TRUE(std::regex_match(Names[0], Pattern)) << Names[0];
        EXPECT_EQ(ModeOf(Dropped.Path()) & 07777, 0600u);
    }
    // Dropping the file without a commit removes its name.
    EXPECT_EQ(NamesIn(Folder.Path()), TNames{});
    TTempFile Kept(Folder.Path(), ".varnel-part-");
    Kept.File().Write(BytesOf("kept"));
    Kept.CommitTo(Folder / "out.bin");
    EXPECT_EQ(NamesIn(Folder.Path()), TNames{"out.bin"});
    EXPECT_EQ(TextOf(ReadFileBytes(Folder / "out.bin")), "kept");
}

// SIGKILL cannot be caught: the unnamed file goes with the process; the named
// one stays until a later run in that folder finds its process gone.
TEST(TempFile, KilledRunsLeaveNothingOrAFileTheNextRunRemoves) {
    TTestFolder Folder;
    {
        TTempFileHolder Unnamed(Folder.Path(), true);
        ASSERT_TRUE(Unnamed.Ready());
        Unnamed.EndWith(SIGKILL);
    }
    // The unnamed file went away with the killed process.
    EXPECT_EQ(NamesIn(Folder.Path()), TNames{});

    TNamedTempFilesOnly Named;
    TTempFileHolder Holder(Folder.Path());
    ASSERT_TRUE(Holder.Ready());
    const TNames Left = NamesIn(Folder.Path());
    ASSERT_EQ(Left.size(), 1u);
    const std::string Stem = ".varnel-part-" + std::to_string(Holder.Pid()) + "-";
    EXPECT_TRUE(Left[0].starts_with(Stem)) << Left[0];
    { TTempFile Other(Folder.Path(), ".varnel-part-"); }
    EXPECT_EQ(NamesIn(Folder.Path()), Left) << "a live run's file stays";
    Holder.EndWith(SIGKILL);
    // SIGKILL gave the child no chance to clean up, so its named file is still there.
    EXPECT_EQ(NamesIn(Folder.Path()), Left) << "nothing ran when it was killed";

    // Look-alikes that are not this user's left-over files stay too.
    const std::string Dead = std::to_string(Holder.Pid());
    // The look-alikes that must survive are: a symbolic link carrying the dead pid, a file
    // carrying this live process's pid, a name with no pid, and a name without the expected
    // prefix.
    const TNames Planted{".varnel-link-" + Dead + "-AAAAAA",
                         ".varnel-live-" + std::to_string(::getpid()) + "-BBBBBB",
                         ".varnel-nopid-CCCCCC", "unrelated-" + Dead + "-DDDDDD"};
    fs::create_symlink(Folder / Left[0], Folder / Planted[0]);
    for (std::size_t I = 1; I < Planted.size(); ++I)
        WriteFileText(Folder / Planted[I], "not ours to remove");
    TNames Others = Planted;
    // Only root can give a file to another owner, so the foreign-owned look-alike is added only
    // when running as root.
    if (::geteuid() == 0) {
        Others.push_back(".varnel-other-" + Dead + "-EEEEEE");
        WriteFileText(Folder / Others.back(), "another user's");
        ASSERT_EQ(::chown((Folder / Others.back()).c_str(), 65534, 65534), 0);
    }
    { TTempFile Next(Folder.Path(), ".varnel-part-"); }
    // The expected list is sorted because NamesIn's result is compared as a sorted list here and
    // in the symlink test.
    std::sort(Others.begin(), Others.end());
    EXPECT_EQ(NamesIn(Folder.Path()), Others);
}

// Every signal that ends a process quietly removes the named files first; a
// signal the process was started to ignore stays ignored.
TEST(TempFile, InterruptsRemoveNamedFiles) {
    TTestFolder Folder;
    // Each signal gets a fresh child that installs the cleanup handlers before it creates its
    // file.
    for (int Signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(strsignal(Signal));
        TTempFileHolder Holder(Folder.Path(), false, [] { CleanUpOnInterrupt(); });
        ASSERT_TRUE(Holder.Ready());
        ASSERT_EQ(NamesIn(Folder.Path()).size(), 1u);
        const int Status = Holder.EndWith(Signal);
        // A handled signal ends the child with exit status 128 plus the signal number; SIGTERM
        // (15), for example, gives 143.
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + Signal) << Status;
        EXPECT_EQ(NamesIn(Folder.Path()), TNames{});
    }

    TTempFileHolder Ignoring(Folder.Path(), false, [] {
        // SIGHUP is ignored before CleanUpOnInterrupt runs, and CleanUpOnInterrupt must leave it
        // ignored.
        std::signal(SIGHUP, SIG_IGN);
        CleanUpOnInterrupt();
    });
    ASSERT_TRUE(Ignoring.Ready());
    ::kill(Ignoring.Pid(), SIGHUP);
    ::usleep(100 * 1000);
    // With WNOHANG, waitpid returns 0 while the child is still running.
    EXPECT_EQ(::waitpid(Ignoring.Pid(), nullptr, WNOHANG), 0) << "SIGHUP ended it";
    const int Status = Ignoring.EndWith(SIGTERM);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + SIGTERM) << Status;
    EXPECT_EQ(NamesIn(Folder.Path()), TNames{});
}
