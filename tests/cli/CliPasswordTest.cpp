// End-to-end runs of the built `varnel` binary with password containers.

#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder whose password file holds "correct horse" followed by a newline.
class CliPassword : public ::testing::Test {
protected:
    TTestFolder Folder;
    fs::path PasswordFile = Folder / "pw.txt";

    void SetUp() override { WriteFileText(PasswordFile, "correct horse\n"); }

    // AExtra is appended after the password option, so callers can add label or metadata options.
    TProcessResult Encrypt(const fs::path& AInput, const fs::path& AOutput,
                           std::vector<std::string> AExtra = {}) {
        std::vector<std::string> Args{"encrypt",        AInput.string(),   "-o",
                                      AOutput.string(), "--password-file", PasswordFile.string()};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        return RunVarnel(Args);
    }

    TProcessResult Decrypt(const fs::path& AContainer, const fs::path& AOutput) {
        return RunVarnel({"decrypt", AContainer.string(), "-o", AOutput.string(), "--password-file",
                          PasswordFile.string()});
    }
};

// Name feeds SCOPED_TRACE, FileName is the input's name that inspect must show, and WithMetadata
// adds --metadata with a small XML file.
struct TRoundTripCase {
    const char* Name;
    const char* FileName;
    TBytes Content;
    bool WithMetadata;
};

} // namespace

TEST_F(CliPassword, RoundTripsRestoreEveryByte) {
    // The cases cover the size edges (zero bytes, one byte), a 1 MiB random input, 5 MiB of
    // compressible text and a file name with spaces and non-ASCII letters. Each case must restore
    // its exact bytes.
    const TRoundTripCase Cases[] = {
        {"empty", "empty.bin", {}, false},
        {"one byte", "one.bin", {0x42}, false},
        {"one MiB random: two segments", "random.bin", PseudoRandomBytes(1 << 20), false},
        {"several MiB text", "text.txt", CompressibleBytes(5 << 20), true},
        {"non-ASCII name with spaces", "Bericht für Ärzte – März.pdf", CompressibleBytes(1000),
         true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Every case reuses the same container and restored paths; only the input's name differs.
        fs::path Input = Folder / C.FileName, Container = Folder / "out.tdf",
                 Restored = Folder / "restored";
        WriteFileBytes(Input, C.Content);
        std::vector<std::string> Extra;
        if (C.WithMetadata) {
            WriteFileText(Folder / "meta.xml", "<meta/>");
            Extra = {"--metadata", (Folder / "meta.xml").string()};
        }
        auto Enc = Encrypt(Input, Container, Extra);
        ASSERT_EQ(Enc.ExitCode, 0) << Enc.Err;
        // A successful encryption writes nothing at all to stderr.
        EXPECT_EQ(Enc.Err, "");
        auto Dec = Decrypt(Container, Restored);
        ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
        EXPECT_EQ(ReadFileBytes(Restored), C.Content);

        auto Shown = RunVarnel({"inspect", Container.string()});
        ASSERT_EQ(Shown.ExitCode, 0) << Shown.Err;
        EXPECT_NE(Shown.Out.find(C.FileName), std::string::npos) << Shown.Out;
        // inspect reports the plaintext size as "<n> bytes"; for the empty case that is "0 bytes".
        EXPECT_NE(Shown.Out.find(std::to_string(C.Content.size()) + " bytes"), std::string::npos);
        // Holds when "(none)" is absent or the case has no metadata. A container made with
        // --metadata must therefore never show "(none)", while one without may.
        EXPECT_EQ(Shown.Out.find("(none)") == std::string::npos || !C.WithMetadata, true);
    }
}

TEST_F(CliPassword, InspectShowsLabelAccessAndManifest) {
    fs::path Input = Folder / "report.pdf", Container = Folder / "report.pdf.tdf";
    WriteFileText(Input, "%PDF-1.7 pretend");
    ASSERT_EQ(Encrypt(Input, Container,
                      {"--classification", "secret", "--releasability", "USA, GBR", "--originator",
                       "ACME", "--categories", "FINANCE, LEGAL"})
                  .ExitCode,
              0);
    auto Shown = RunVarnel({"inspect", Container.string()});
    ASSERT_EQ(Shown.ExitCode, 0) << Shown.Err;
    // Each expected fragment is checked on its own, so the order of inspect's lines is not tested.
    // The label, access entry, key-wrapping algorithm, iteration count and integrity algorithm
    // must all appear.
    for (const char* Expected :
         {"application/pdf", "S (SECRET)", "USA, GBR", "FINANCE, LEGAL", "ACME",
          "pass  PBES2-HS256+A256KW", "100000 iterations", "Algorithm:      HS256"})
        EXPECT_NE(Shown.Out.find(Expected), std::string::npos) << Expected << "\n" << Shown.Out;

    auto Json = RunVarnel({"inspect", Container.string(), "--json"});
    ASSERT_EQ(Json.ExitCode, 0);
    // rfind with position 0 tests that the JSON output starts with the spec-version object.
    EXPECT_EQ(Json.Out.rfind("{\"tdf_spec_version\":\"Varnel-1.0\"", 0), 0u) << Json.Out;
    EXPECT_NE(Json.Out.find("\"mimeType\":\"application/pdf\""), std::string::npos);
}

// Encryption reads the password from a file ending in CRLF, and decryption reads it from stdin
// ("-") ending in LF. The round trip succeeds only if both line ends are stripped to the same
// password.
TEST_F(CliPassword, PasswordFromStandardInputAndLineEnds) {
    fs::path Input = Folder / "a.txt", Container = Folder / "a.tdf", Restored = Folder / "a.out";
    WriteFileText(Input, "piped");
    // A CRLF line end is one line end; the password is "correct horse".
    WriteFileText(PasswordFile, "correct horse\r\n");
    ASSERT_EQ(Encrypt(Input, Container).ExitCode, 0);
    auto Dec =
        RunVarnel({"decrypt", Container.string(), "-o", Restored.string(), "--password-file", "-"},
                  "correct horse\n");
    ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
    EXPECT_EQ(TextOf(ReadFileBytes(Restored)), "piped");
}

TEST_F(CliPassword, FailuresEndWithThePrefixedMessageAndLeaveNothing) {
    fs::path Input = Folder / "in.txt", Container = Folder / "in.tdf";
    WriteFileText(Input, "secret text");
    ASSERT_EQ(Encrypt(Input, Container).ExitCode, 0);

    // One extra character makes the password wrong; this file also has no line end.
    WriteFileText(Folder / "wrong.txt", "correct horse!");
    auto Wrong = RunVarnel({"decrypt", Container.string(), "-o", (Folder / "x").string(),
                            "--password-file", (Folder / "wrong.txt").string()});
    EXPECT_EQ(Wrong.ExitCode, 1);
    EXPECT_EQ(Wrong.LastErrorLine(),
              "Decryption failed: Invalid Password or Corrupt Key Access Block.");
    EXPECT_FALSE(fs::exists(Folder / "x"));

    // A missing input fails with the encryption prefix and leaves no container behind.
    auto Missing = Encrypt(Folder / "nope.txt", Folder / "nope.tdf");
    EXPECT_EQ(Missing.ExitCode, 1);
    EXPECT_EQ(Missing.LastErrorLine().rfind("Encryption failed: ", 0), 0u) << Missing.Err;
    EXPECT_FALSE(fs::exists(Folder / "nope.tdf"));

    auto BadLabel = Encrypt(Input, Folder / "l.tdf", {"--classification", "SECRET-ISH"});
    EXPECT_EQ(BadLabel.LastErrorLine(),
              "Encryption failed: Unsupported oLABEL classification \"SECRET-ISH\".");
    EXPECT_FALSE(fs::exists(Folder / "l.tdf"));

    // Neither a password file nor a recipient is given, so no access entry can be made.
    auto NoAccess = RunVarnel({"encrypt", Input.string(), "-o", (Folder / "n.tdf").string()});
    EXPECT_EQ(NoAccess.LastErrorLine(), "Encryption failed: At least one certificate recipient or "
                                        "password access entry is required.");

    // A plain text file is not a container, so inspect fails with its own prefix.
    auto NotZip = RunVarnel({"inspect", Input.string()});
    EXPECT_EQ(NotZip.ExitCode, 1);
    EXPECT_EQ(NotZip.LastErrorLine().rfind("Container inspection failed: ", 0), 0u);

    // Nothing but the inputs and the one good container remain.
    std::vector<std::string> Names;
    // The sorted listing shows that no failed run left an output, a partial container or a
    // temporary file in the folder.
    for (const auto& E : fs::directory_iterator(Folder.Path()))
        Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string>{"in.tdf", "in.txt", "pw.txt", "wrong.txt"}));
}

TEST(CliUsage, BadCommandLinesExitWithTwo) {
    // The cases are: no command, an unknown command, stdin used for both input and password, no
    // input, -o without a value, an unknown option, two containers, and a password given together
    // with an identity.
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {"frobnicate"},
        {"encrypt", "-", "--password-file", "-"},
        {"encrypt", "-o", "x.tdf"},
        {"encrypt", "in.txt", "-o"},
        {"decrypt", "c.tdf", "-o", "x", "--bogus"},
        {"inspect", "a.tdf", "b.tdf"},
        {"decrypt", "c.tdf", "-o", "x", "--password-file", "p", "--identity", "i.pem"},
    };
    for (const auto& Args : Cases) {
        auto R = RunVarnel(Args);
        EXPECT_EQ(R.ExitCode, 2) << ::testing::PrintToString(Args) << R.Err;
        EXPECT_NE(R.Err.find("Usage: varnel"), std::string::npos);
    }
}

// Each command's help goes to stdout, exits 0 and begins with "Usage: varnel" followed by the
// command's name.
TEST(CliUsage, HelpForEachCommand) {
    for (const char* Command : {"encrypt", "decrypt", "inspect", "selftest"}) {
        auto R = RunVarnel({Command, "--help"});
        EXPECT_EQ(R.ExitCode, 0);
        EXPECT_EQ(R.Out.rfind(std::string("Usage: varnel ") + Command, 0), 0u) << R.Out;
    }
    EXPECT_EQ(RunVarnel({"--help"}).ExitCode, 0);
}

TEST(CliSelfTest, PrintsTheValidationAndSelfTestLines) {
    auto R = RunVarnel({"selftest"});
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    // Splits stdout at each newline; any text after the last newline is not counted as a line.
    for (std::size_t End; (End = R.Out.find('\n', Start)) != std::string::npos; Start = End + 1)
        Lines.push_back(R.Out.substr(Start, End - Start));
    // Index 17 is the last of the eighteen validation lines and index 37 the last of all 38 lines,
    // so each block must end with its summary line.
    ASSERT_EQ(Lines.size(), 38u); // eighteen validation lines, twenty self-test lines
    EXPECT_EQ(Lines[17], "Validation tests completed: ok");
    EXPECT_EQ(Lines[37], "Password container self-test completed: ok");
}
