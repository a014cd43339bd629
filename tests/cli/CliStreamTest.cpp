// The command line in a pipeline: "-" for standard input and output, default
// output names that keep existing files, refusal of binary output on a
// terminal, and spooled standard input that never outlives a run.

#include "support/ContainerEditor.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child gets the test's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Written to the password file and also used by ReprotectWithPassword, so re-protected manifests
// still open with V.
const std::string Password = "pipe password";

class CliStream : public ::testing::Test {
protected:
    TTestFolder Folder;
    fs::path Work = Folder / "work"; // inputs, outputs and the current folder
    fs::path Temp = Folder / "tmp";  // the program's temporary folder
    // Outside Work, so names checks of Work never see it.
    fs::path PasswordFile = Folder / "pw";

    // Work and Temp start empty; ExpectTempFolderEmpty and NamesIn depend on that.
    void SetUp() override {
        fs::create_directories(Work);
        fs::create_directories(Temp);
        WriteFileText(PasswordFile, Password + "\n");
    }

    // Runs a shell pipeline in Work with TMPDIR at Temp; a failing stage fails
    // it. In the pipeline, V runs varnel with the password file and $VARNEL
    // is varnel alone.
    TProcessResult Shell(const std::string& APipeline) const {
        const std::string Binary = ShellQuoted(VarnelBinary());
        // pipefail makes a failing stage fail the whole pipeline. TMPDIR sends the program's
        // temporary files into Temp, where ExpectTempFolderEmpty looks.
        return RunProcess(
            "/bin/bash", {"-c", "set -o pipefail; cd " + ShellQuoted(Work.string()) +
                                    " && export TMPDIR=" + ShellQuoted(Temp.string()) + " VARNEL=" +
                                    Binary + " && V() { " + Binary + " \"$@\" --password-file " +
                                    ShellQuoted(PasswordFile.string()) + "; } && " + APipeline});
    }

    // Encrypting without -o writes NAME.tdf in the current folder, Work, so that is the path
    // returned. EXPECT rather than ASSERT lets the caller continue.
    fs::path MakeContainer(const std::string& AName, const TBytes& AContent) {
        WriteFileBytes(Work / AName, AContent);
        auto R = Shell("V encrypt " + AName + " --quiet");
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        return Work / (AName + ".tdf");
    }

    void ExpectTempFolderEmpty() const { EXPECT_EQ(NamesIn(Temp), std::vector<std::string>{}); }
};

// Size is how many pseudo-random bytes go into "in".
struct TPipeCase {
    const char* Name;
    std::size_t Size;
    const char* Pipeline; // from "in" to "out"
};

// Gives each case its Name in gtest output.
void PrintTo(const TPipeCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class CliPipeRoundTrip : public CliStream, public ::testing::WithParamInterface<TPipeCase> {};

} // namespace

// The bytes restored in "out" must equal the input exactly, and no spooled file may remain.
TEST_P(CliPipeRoundTrip, RestoresTheBytesThatWentIn) {
    const TPipeCase& Case = GetParam();
    // Seed 7 makes the content the same on every run.
    const TBytes Content = PseudoRandomBytes(Case.Size, 7);
    WriteFileBytes(Work / "in", Content);
    auto R = Shell(Case.Pipeline);
    ASSERT_EQ(R.ExitCode, 0) << Case.Pipeline << "\n" << R.Err;
    EXPECT_EQ(ReadFileBytes(Work / "out"), Content);
    ExpectTempFolderEmpty();
}

// Size 0 checks an empty stream. (5 << 20) / 2 is 2621440 bytes, spanning several segments.
INSTANTIATE_TEST_SUITE_P(
    Pipes, CliPipeRoundTrip,
    ::testing::Values(
        TPipeCase{"EmptyBothWays", 0, "cat in | V encrypt - -o - | V decrypt - -o - > out"},
        TPipeCase{"SeveralSegmentsBothWays", (5 << 20) / 2,
                  "cat in | V encrypt - -o - | V decrypt - -o - > out"},
        TPipeCase{"FileToPipeToFile", 70000, "V encrypt in -o - | V decrypt - -o out"},
        TPipeCase{"PipeToFileToPipe", 70000,
                  "cat in | V encrypt - -o c.tdf && V decrypt c.tdf -o - | cat > out"},
        // Standard output shared with what came before it keeps that.
        TPipeCase{"AfterOtherOutput", 70000,
                  "V encrypt in -o c.tdf && { printf head; V decrypt c.tdf -o -; } > both && "
                  "[ \"$(head -c 4 both)\" = head ] && tail -c +5 both > out"}),
    CaseName);

// The recorded fileName comes from --file-name, and falls back to "stdin" when that is not given.
TEST_F(CliStream, StandardInputIsRecordedUnderTheGivenNameOrAsStdin) {
    WriteFileText(Work / "in", "tar bytes");
    ASSERT_EQ(Shell("cat in | V encrypt - -o a.tdf --file-name dir.tar").ExitCode, 0);
    ASSERT_EQ(Shell("cat in | V encrypt - -o b.tdf").ExitCode, 0);
    EXPECT_NE(ManifestTextOf(Work / "a.tdf").find("\"fileName\":\"dir.tar\""), std::string::npos);
    EXPECT_NE(ManifestTextOf(Work / "b.tdf").find("\"fileName\":\"stdin\""), std::string::npos);

    // Without -o: NAME.tdf in the current folder, then NAME restored beside it.
    ASSERT_EQ(Shell("cat in | V encrypt - --file-name dir.tar --quiet").ExitCode, 0);
    fs::remove(Work / "in");
    auto Dec = Shell("V decrypt dir.tar.tdf");
    ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
    EXPECT_EQ(TextOf(ReadFileBytes(Work / "dir.tar")), "tar bytes");
    // Without -o, decrypt names the restored file before the signer line.
    EXPECT_EQ(Dec.Err.rfind("Restored file written to \"dir.tar\".\nSigner: ", 0), 0u) << Dec.Err;

    // "../up" fails the safe-name check before any container is written.
    auto Unsafe = Shell("cat dir.tar | V encrypt - -o u.tdf --file-name ../up");
    EXPECT_EQ(Unsafe.ExitCode, 1);
    EXPECT_EQ(Unsafe.LastErrorLine(),
              "Encryption failed: Manifest payload.source.fileName is not a safe filename.");
    EXPECT_FALSE(fs::exists(Work / "u.tdf"));
}

// Cuts at 0 bytes, 100 bytes, half the file and all but one byte. Each must fail, write nothing to
// out, and leave no spool.
TEST_F(CliStream, TruncatedContainerOnStandardInputFails) {
    const fs::path Container = MakeContainer("data.bin", PseudoRandomBytes(100000, 3));
    const auto Size = fs::file_size(Container);
    for (auto Keep : {std::uintmax_t{0}, std::uintmax_t{100}, Size / 2, Size - 1}) {
        SCOPED_TRACE(Keep);
        auto R =
            Shell("head -c " + std::to_string(Keep) + " data.bin.tdf | V decrypt - -o - > out");
        EXPECT_EQ(R.ExitCode, 1) << R.Err;
        EXPECT_EQ(R.LastErrorLine().rfind("Decryption failed: ", 0), 0u) << R.Err;
        // The shell creates out through its redirect even on failure, so its size is always there
        // to read.
        EXPECT_EQ(fs::file_size(Work / "out"), 0u);
        ExpectTempFolderEmpty();
    }
}

// A failure found after authentic segments went out still fails the command;
// what went out is a prefix of the protected file, never anything else.
TEST_F(CliStream, LaterFailureOnStandardOutputLeavesOnlyAnAuthenticPrefix) {
    // Barely compressible, so the stream spans sixteen 1 MiB segments and
    // more: more than the writes that may still be queued when it fails.
    const TBytes Content = PseudoRandomBytes(16 << 20, 5);
    // 16 << 20 is 16 MiB.
    const fs::path Container = MakeContainer("data.bin", Content);

    // A byte of segment 14 changed: segments before it go out.
    TZipEntries Entries = ReadZipEntries(Container);
    TBytes& Payload = EntryOf(Entries, "0.payload");
    // The offset treats each stored segment as 1 MiB plus 16 bytes, so 14 * 1048592 + 10 =
    // 14680298 lands 10 bytes into segment 14, counted from 0. XOR 0x01 flips one bit there.
    Payload.at(14 * ((1 << 20) + 16) + 10) ^= 0x01;
    WriteZipEntries(Work / "tampered.tdf", Entries);
    auto Tampered = Shell("V decrypt tampered.tdf -o - > out");
    EXPECT_EQ(Tampered.ExitCode, 1);
    EXPECT_EQ(Tampered.LastErrorLine(), "Decryption failed: Payload hash validation failed.");
    const TBytes Out = ReadFileBytes(Work / "out");
    EXPECT_GT(Out.size(), 0u);
    EXPECT_LT(Out.size(), Content.size());
    // Whatever went out equals the start of the content.
    EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Content.begin()));

    // A manifest that claims one byte more: everything goes out, then the length fails.
    const std::string Size = std::to_string(Content.size());
    EditManifestText(Container, [&](const std::string& AText) {
        // Re-protected with the same password, so only the length check can fail.
        return ReprotectWithPassword(
            ReplaceOnce(AText, "\"fileSize\":" + Size, "\"fileSize\":" + Size + "1"), Password);
    });
    auto Longer = Shell("cat data.bin.tdf | V decrypt - -o - > out");
    EXPECT_EQ(Longer.ExitCode, 1);
    EXPECT_EQ(Longer.LastErrorLine(), "Decryption failed: Decompressed payload length does not "
                                      "match manifest payload.source.fileSize.");
    // The whole content went out before the length check failed.
    EXPECT_EQ(ReadFileBytes(Work / "out"), Content);
    ExpectTempFolderEmpty();
}

// forkpty makes the child's standard output a terminal. Exit code 2 marks a usage refusal. The
// absence of "PK", a zip signature, shows no container bytes reached the terminal.
TEST_F(CliStream, BinaryOutputToATerminalIsRefused) {
    MakeContainer("data.bin", TBytes{1, 2, 3});
    for (const std::string Command : {"encrypt data.bin", "decrypt data.bin.tdf"}) {
        SCOPED_TRACE(Command);
        const std::string Line = "cd " + ShellQuoted(Work.string()) + " && exec " +
                                 ShellQuoted(VarnelBinary()) + " " + Command + " -o -";
        int Terminal = -1;
        const pid_t Child = ::forkpty(&Terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            ::execl("/bin/bash", "bash", "-c", Line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string Shown;
        char Buffer[4096];
        // The loop ends when read returns 0 or an error, which happens once the child has closed
        // its side of the terminal.
        for (ssize_t Count; (Count = ::read(Terminal, Buffer, sizeof Buffer)) > 0;)
            Shown.append(Buffer, static_cast<std::size_t>(Count));
        ::close(Terminal);
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), 2) << Shown;
        EXPECT_NE(Shown.find("standard output is a terminal"), std::string::npos) << Shown;
        EXPECT_NE(Shown.find("-o FILE"), std::string::npos) << Shown;
        EXPECT_EQ(Shown.find("PK"), std::string::npos) << Shown;
    }
}

// A default output name never replaces an existing file without --force. A name given with -o
// does.
TEST_F(CliStream, DefaultOutputKeepsAnExistingFileUnlessForced) {
    const TBytes Content = PseudoRandomBytes(5000, 9);
    const fs::path Container = MakeContainer("report.pdf", Content);
    const TBytes FirstContainer = ReadFileBytes(Container);

    auto Again = Shell("V encrypt report.pdf");
    EXPECT_EQ(Again.ExitCode, 1);
    EXPECT_EQ(Again.LastErrorLine(), "Encryption failed: \"report.pdf.tdf\" already exists and "
                                     "is kept; --force replaces it, -o writes another file.");
    EXPECT_EQ(ReadFileBytes(Container), FirstContainer);

    auto Forced = Shell("V encrypt report.pdf --force");
    EXPECT_EQ(Forced.ExitCode, 0) << Forced.Err;
    EXPECT_EQ(Forced.Err, "Container written to \"report.pdf.tdf\".\n");
    // The differing bytes show the container was replaced.
    EXPECT_NE(ReadFileBytes(Container), FirstContainer);

    // The manifest's name, in the current folder, is protected the same way.
    WriteFileText(Work / "report.pdf", "keep me");
    auto Restore = Shell("V decrypt report.pdf.tdf");
    EXPECT_EQ(Restore.ExitCode, 1);
    EXPECT_EQ(Restore.LastErrorLine(), "Decryption failed: \"report.pdf\" already exists and is "
                                       "kept; --force replaces it, -o writes another file.");
    EXPECT_EQ(TextOf(ReadFileBytes(Work / "report.pdf")), "keep me");

    auto Quiet = Shell("V decrypt report.pdf.tdf --force --quiet");
    EXPECT_EQ(Quiet.ExitCode, 0) << Quiet.Err;
    EXPECT_EQ(Quiet.Err, "");
    EXPECT_EQ(ReadFileBytes(Work / "report.pdf"), Content);

    // A name given with -o is replaced as it always was.
    WriteFileText(Work / "chosen", "old");
    EXPECT_EQ(Shell("V decrypt report.pdf.tdf -o chosen").ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(Work / "chosen"), Content);
    // No leftover or temporary names remain in Work.
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"chosen", "report.pdf", "report.pdf.tdf"}));
}

TEST_F(CliStream, UnsafeRecordedNameIsRefusedAsTheDefaultOutput) {
    const struct {
        std::string Name, Message;
    } Cases[] = {
        {"../escaped", "Manifest payload.source.fileName is not a safe filename."},
        {"/tmp/escaped", "Manifest payload.source.fileName is not a safe filename."},
        {"a|b", "Invalid characters in path"},
    };
    const fs::path Container = MakeContainer("plain.txt", TBytes{'x'});
    const std::string Original = ManifestTextOf(Container);
    // Each case edits Original, not the previous result, so only one bad name is present at a
    // time.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Correctly protected: nothing but the name check stands in the way.
        EditManifestText(Container, [&](const std::string&) {
            return ReprotectWithPassword(
                ReplaceOnce(Original, "\"plain.txt\"", "\"" + Case.Name + "\""), Password);
        });
        // The same check applies whether the container comes from a file or from standard input.
        for (const std::string Source : {"plain.txt.tdf", "- < plain.txt.tdf"}) {
            auto R = Shell("V decrypt " + Source + " --force");
            EXPECT_EQ(R.ExitCode, 1) << Source;
            EXPECT_EQ(R.LastErrorLine(), "Decryption failed: " + Case.Message) << Source;
        }
    }
    EXPECT_EQ(NamesIn(Work), (std::vector<std::string>{"plain.txt", "plain.txt.tdf"}));
    EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<std::string>{"pw", "tmp", "work"}));
    // Checked outside the test folder too, since an absolute name would write there.
    EXPECT_FALSE(fs::exists("/tmp/escaped"));
}

// $VARNEL is used without V, so the only password option is the one under test. Exit code 2 is a
// usage refusal.
TEST_F(CliStream, StandardInputAndAPasswordFileCannotShareIt) {
    WriteFileText(Work / "in", "x");
    for (const std::string Args :
         {"encrypt - -o c.tdf --password-file -", "encrypt - -o c.tdf --sender-password-file -",
          "decrypt - -o out --identity-password-file -"}) {
        auto R = Shell("cat in | $VARNEL " + Args);
        EXPECT_EQ(R.ExitCode, 2) << Args;
        EXPECT_NE(R.Err.find("standard input cannot be both"), std::string::npos) << R.Err;
    }
    // Nothing was created besides the input.
    EXPECT_EQ(NamesIn(Work), std::vector<std::string>{"in"});
}

// Every run, successful or not, leaves the temporary folder as it found it.
TEST_F(CliStream, NoSpooledFileOutlivesARun) {
    WriteFileBytes(Work / "in", PseudoRandomBytes(200000, 4));
    // Covers success, a truncated input, runs without a password file, and pipelines that head
    // cuts short.
    const std::string Runs[] = {
        "cat in | V encrypt - -o - --quiet > c.tdf",
        "cat c.tdf | V decrypt - -o - > /dev/null",
        "cat c.tdf | V decrypt - -o out --force",
        "head -c 1000 c.tdf | V decrypt - -o - > /dev/null",
        "cat in | $VARNEL encrypt - -o x.tdf",
        "cat in | $VARNEL encrypt - -o - > x.tdf",
        "cat c.tdf | V decrypt - -o - | head -c 10 > /dev/null",
        "cat in | V encrypt - -o - | head -c 10 > /dev/null",
    };
    // The temporary folder is checked after each run, not only at the end.
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run);
        (void)Shell(Run);
        ExpectTempFolderEmpty();
    }
    EXPECT_EQ(ReadFileBytes(Work / "out"), ReadFileBytes(Work / "in"));
    // The shell's redirect created x.tdf; its size of 0 shows neither $VARNEL run wrote container
    // bytes.
    EXPECT_EQ(fs::file_size(Work / "x.tdf"), 0u);
}

// While standard input is being read, the spool has no name anyone could
// find (or that an abrupt end could leave behind).
TEST_F(CliStream, TheSpoolHasNoNameWhileInputArrives) {
    // A FIFO as standard input lets the test hold the input open and look into Temp while the
    // program is still reading.
    const fs::path Fifo = Folder / "fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const std::string Line =
        "cd " + ShellQuoted(Work.string()) + " && TMPDIR=" + ShellQuoted(Temp.string()) + " exec " +
        ShellQuoted(VarnelBinary()) + " encrypt - -o c.tdf --password-file " +
        ShellQuoted(PasswordFile.string()) + " < " + ShellQuoted(Fifo.string());
    const char* Argv[] = {"bash", "-c", Line.c_str(), nullptr};
    pid_t Child = 0;
    ASSERT_EQ(
        ::posix_spawn(&Child, "/bin/bash", nullptr, nullptr, const_cast<char**>(Argv), environ), 0);
    // Opening for writing blocks until the program's side has the FIFO open for reading.
    const int Writer = ::open(Fifo.c_str(), O_WRONLY);
    ASSERT_GE(Writer, 0);
    // Far more than a pipe holds: the program has been spooling for a while.
    const TBytes Chunk = PseudoRandomBytes(1 << 20, 2);
    // Four 1 MiB writes; each returns only after the program has taken enough of its input.
    for (int I = 0; I < 4; ++I)
        ASSERT_EQ(::write(Writer, Chunk.data(), Chunk.size()), static_cast<ssize_t>(Chunk.size()));
    // Checked while input is still open, so the spool has been filling but has no name in Temp.
    ExpectTempFolderEmpty();
    ::close(Writer);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // Closing the writer gave end of input; the run must then finish and write c.tdf.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_TRUE(fs::exists(Work / "c.tdf"));
    ExpectTempFolderEmpty();
}
