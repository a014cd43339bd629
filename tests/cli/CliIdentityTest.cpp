// "varnel identity new" and "varnel identity list", and the identities they
// make at work: as recipient, as sender and for decryption.
#include "crypto/TCertLoader.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestPki.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Each test starts from a fresh trust folder, two password files and a one-line input. The base
// class is given the input's file name and supplies Folder, Input, Output and Container.
class CliIdentity : public TContainerFilesTest {
protected:
    CliIdentity() : TContainerFilesTest("orders.txt") {}

    void SetUp() override {
        fs::create_directories(Trust);
        // Both password files end in a newline; wrong.pw holds a different password, for the
        // refusal check.
        WriteFileText(Folder / "alice.pw", "alice-secret\n");
        WriteFileText(Folder / "wrong.pw", "not-alices\n");
        WriteFileText(Input, "ship on tuesday\n");
    }

    // Runs "varnel identity new" with AExtra appended after the two command words.
    TProcessResult NewIdentity(std::vector<std::string> AExtra) {
        std::vector<std::string> Args{"identity", "new"};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        return RunVarnel(Args);
    }

    // Reads the certificate file back and returns its certificate ID. The tests compare this kid
    // with what the command line prints, rather than hard-coding it.
    std::string KidOf(const fs::path& ACertificate) {
        return TCertLoader::LoadFromFile(ACertificate.string(), "")->GetCertificateID();
    }

    // Members initialise after the base class, so Folder already exists when Trust is built from
    // it.
    fs::path Trust = Folder / "Certificates";
};

} // namespace

TEST_F(CliIdentity, MadeIdentitiesServeEveryRole) {
    // -o gives a path prefix: the command writes prefix.key and prefix.crt. Alice's key is
    // protected by the password in alice.pw.
    auto Alice = NewIdentity({"--name", "Alice Example", "--email", "alice@example.org", "-o",
                              (Trust / "alice").string(), "--password-file",
                              (Folder / "alice.pw").string()});
    ASSERT_EQ(Alice.ExitCode, 0) << Alice.Err;
    const std::string AliceKid = KidOf(Trust / "alice.crt");
    // The success output is exactly three lines: key path, certificate path and kid, with the
    // labels padded to one column.
    EXPECT_EQ(Alice.Out, "Private key: " + (Trust / "alice.key").string() + "\nCertificate: " +
                             (Trust / "alice.crt").string() + "\nkid:         " + AliceKid + "\n");
    // Sam asks for an RSA key and, with --no-password, leaves it unprotected, so encrypt can use
    // sam.key as sender without a password option.
    auto Sam = NewIdentity(
        {"--name", "Sam", "--key", "rsa", "-o", (Trust / "sam").string(), "--no-password"});
    ASSERT_EQ(Sam.ExitCode, 0) << Sam.Err;

    // Sam signs a container for Alice; Alice opens it with her key, and the
    // trust folder that holds Sam's certificate accepts his signature.
    auto Encrypted = RunVarnel({"encrypt", Input.string(), "-o", Container.string(), "--recipient",
                                (Trust / "alice.crt").string(), "--sender",
                                (Trust / "sam.key").string(), "--trust-dir", Trust.string()});
    ASSERT_EQ(Encrypted.ExitCode, 0) << Encrypted.Err;
    // inspect needs no key; its output must name both Alice's kid as recipient and Sam's kid as
    // sender.
    auto Inspected = RunVarnel({"inspect", Container.string()});
    EXPECT_THAT(Inspected.Out, HasSubstr(AliceKid));
    EXPECT_THAT(Inspected.Out, HasSubstr(KidOf(Trust / "sam.crt")));
    auto Decrypted = RunVarnel({"decrypt", Container.string(), "-o", Output.string(), "--identity",
                                (Trust / "alice.key").string(), "--identity-password-file",
                                (Folder / "alice.pw").string(), "--trust-dir", Trust.string()});
    ASSERT_EQ(Decrypted.ExitCode, 0) << Decrypted.Err;
    EXPECT_EQ(ReadFileBytes(Output), ReadFileBytes(Input));

    // A wrong key password is refused and nothing is written.
    fs::remove(Output);
    // Same command as the successful decryption, but with the wrong password. It must exit 1 with
    // the identity-load failure as the last stderr line, and no output file may appear.
    auto Refused = RunVarnel({"decrypt", Container.string(), "-o", Output.string(), "--identity",
                              (Trust / "alice.key").string(), "--identity-password-file",
                              (Folder / "wrong.pw").string(), "--trust-dir", Trust.string()});
    EXPECT_EQ(Refused.ExitCode, 1);
    EXPECT_THAT(Refused.LastErrorLine(),
                testing::StartsWith("Decryption failed: Decryption identity load failed: "));
    EXPECT_FALSE(fs::exists(Output));

    auto Listed = RunVarnel({"identity", "list", "--trust-dir", Trust.string()});
    ASSERT_EQ(Listed.ExitCode, 0) << Listed.Err;
    // alice.crt is listed before sam.crt. Alice, made without --key, has a P-256 key; Sam's RSA
    // key is RSA-3072. His kid is matched only as 64 upper-case hex digits, and both identities
    // serve all three roles.
    EXPECT_THAT(Listed.Out,
                testing::MatchesRegex("alice\\.crt\n"
                                      "  Name:        Alice Example\n"
                                      "  E-mail:      alice@example\\.org\n"
                                      "  kid:         " +
                                      AliceKid +
                                      "\n"
                                      "  Key type:    P-256\n"
                                      "  Valid until: 20[0-9-]+ [0-9:]+ UTC\n"
                                      "  Roles:       recipient, sender, decryption\n"
                                      "\n"
                                      "sam\\.crt\n"
                                      "  Name:        Sam\n"
                                      "  E-mail:      \n"
                                      "  kid:         [0-9A-F]{64}\n"
                                      "  Key type:    RSA-3072\n"
                                      "  Valid until: .* UTC\n"
                                      "  Roles:       recipient, sender, decryption\n"));
}

// A CA certificate is listed with the reason it serves no role, while a .pem file that does not
// parse as a certificate is left out of the listing entirely.
TEST_F(CliIdentity, ListShowsWhyACertificateServesNoRole) {
    // A CA certificate made by the tests' own authority is no one's identity.
    const TTestIdentity Ca =
        MakeIdentity(TestKey(TTestKeyKind::P256), {.CommonName = "Test CA", .IsCA = true});
    WriteFileText(Trust / "ca.crt", CertToPem(Ca.Cert.get()));
    WriteFileText(Trust / "notes.pem", "not a certificate");
    auto Listed = RunVarnel({"identity", "list", "--trust-dir", Trust.string()});
    ASSERT_EQ(Listed.ExitCode, 0) << Listed.Err;
    EXPECT_THAT(Listed.Out, HasSubstr("ca.crt\n  Name:        Test CA\n"));
    EXPECT_THAT(Listed.Out, HasSubstr("  Roles:       none (recipient certificate: CA certificates "
                                      "cannot be used as sender or recipient identities.)\n"));
    EXPECT_THAT(Listed.Out, testing::Not(HasSubstr("notes.pem")));

    // A trust folder that exists but is empty gives a single "No certificates in" line instead of
    // an error.
    fs::remove_all(Trust);
    fs::create_directories(Trust);
    EXPECT_EQ(RunVarnel({"identity", "list", "--trust-dir", Trust.string()}).Out,
              "No certificates in " + Trust.string() + "\n");
}

// Each case either fails with exit 1 and a fixed last stderr line, or is a usage error with exit
// 2. Usage errors here are an unknown key type, --no-password together with --password-file, and
// no --name. Afterwards, nothing on disk may have changed.
TEST_F(CliIdentity, RefusalsKeepWhatExists) {
    WriteFileText(Folder / "taken.key", "mine");
    struct TCase {
        std::vector<std::string> Args;
        int ExitCode;
        std::string LastLine;
    };
    const std::string Prefix = (Folder / "taken").string();
    const TCase Cases[] = {
        {{"--name", "X", "-o", Prefix, "--no-password"},
         1,
         "Identity creation failed: Cannot write \"" + Prefix + ".key\": File exists"},
        {{"--name", "X", "-o", (Folder / "x").string(), "--key", "dsa", "--no-password"}, 2, ""},
        {{"--name", "X", "-o", (Folder / "x").string(), "--no-password", "--password-file",
          (Folder / "alice.pw").string()},
         2,
         ""},
        {{"--name", "X", "-o", (Folder / "x").string()},
         1,
         "Identity creation failed: The private key needs a password: give --password-file, or "
         "--no-password for a key without protection."},
        {{"--name", "X", "--email", "x", "-o", (Folder / "x").string(), "--no-password"},
         1,
         "Identity creation failed: The e-mail address is not valid."},
        {{"-o", (Folder / "x").string(), "--no-password"}, 2, ""},
    };
    // SCOPED_TRACE attaches the run's stderr to any failure inside the loop.
    for (const TCase& Case : Cases) {
        auto Result = NewIdentity(Case.Args);
        SCOPED_TRACE(Result.Err);
        EXPECT_EQ(Result.ExitCode, Case.ExitCode);
        if (Case.ExitCode == 2)
            EXPECT_THAT(Result.Err, HasSubstr("Usage: varnel identity new"));
        else
            EXPECT_EQ(Result.LastErrorLine(), Case.LastLine);
    }
    // The existing taken.key still holds "mine", so the refusal did not overwrite it. No
    // certificate or x.* files were left behind by any case.
    EXPECT_EQ(ReadFileBytes(Folder / "taken.key"), TBytes({'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(fs::exists(Folder / "taken.crt"));
    EXPECT_FALSE(fs::exists(Folder / "x.key"));
    EXPECT_FALSE(fs::exists(Folder / "x.crt"));
}
