// The signer line of `varnel decrypt`, --require-signer, and what `inspect`
// shows of the root signature and of texts that carry control characters.

#include "container/TTDFManager.h"
#include "container/manifest/TVarnelManifest.h"
#include "support/CertObjects.h"
#include "support/ContainerEditor.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"
#include "json/JsonParser.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The line decrypt prints when the manifest has no root signature; the HMAC-only test and the
// forgery test both compare against it, so the two must print exactly the same text.
const std::string HmacOnlyLine =
    "Signer: none (HMAC only; anyone who can open this container could have set its label)";

// Splits on '\n' with getline, so a trailing newline adds no empty last line: "a\nb\n" gives two
// lines. A lone '\r' stays inside its line, which is why the escape test also runs
// HasTerminalControls.
std::vector<std::string> LinesOf(const std::string& AText) {
    std::vector<std::string> Lines;
    std::istringstream In(AText);
    for (std::string Line; std::getline(In, Line);)
        Lines.push_back(Line);
    return Lines;
}

// rfind at position 0 is a prefix test, so only lines that begin with "Signer:" are kept. This
// lets tests require exactly one signer line, or none when --require-signer refuses.
std::vector<std::string> SignerLinesOf(const std::string& AText) {
    std::vector<std::string> Lines;
    for (const std::string& Line : LinesOf(AText))
        if (Line.rfind("Signer:", 0) == 0)
            Lines.push_back(Line);
    return Lines;
}

// Raw bytes a terminal would act on: C0 controls but the line end, DEL, and
// the UTF-8 forms of C1 controls and of the line and paragraph separators.
bool HasTerminalControls(const std::string& AText) {
    // Each byte is tested on its own, with one byte of lookahead for the two-byte C1 forms. For
    // example, "\x1B[2J" fails at its first byte because 0x1B is below 0x20.
    for (std::size_t I = 0; I < AText.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(AText[I]);
        // Past the end Next is 0, which lies outside 0x80..0x9F, so a final lone 0xC2 does not
        // count.
        const auto Next = I + 1 < AText.size() ? static_cast<unsigned char>(AText[I + 1]) : 0;
        // C1 controls U+0080..U+009F are encoded in UTF-8 as C2 80..C2 9F, hence the range on
        // Next. Near the end of the text, compare with length 3 sees fewer than three bytes and
        // cannot match.
        if ((Byte < 0x20 && Byte != '\n') || Byte == 0x7F ||
            (Byte == 0xC2 && Next < 0xA0 && Next >= 0x80) ||
            AText.compare(I, 3, "\xE2\x80\xA8") == 0)
            return true;
    }
    return false;
}

// Holds full paths of the top level only. It is taken before and after a run to show that a
// refused decrypt left neither output nor a temporary file.
std::set<fs::path> FilesIn(const fs::path& AFolder) {
    std::set<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(AFolder))
        Files.insert(Entry.path());
    return Files;
}

// The base class gets the name "orders.txt" and provides the Folder, Input, Container and Output
// paths used below.
class CliSigner : public TContainerFilesTest {
protected:
    CliSigner() : TContainerFilesTest("orders.txt") {}

    // Passed to every run as --trust-dir. It holds the certificates of Ca and Sam but never
    // Mallory's, so Mallory's signature is valid but "not in the trust folder".
    fs::path Trust = Folder / "Certificates";
    fs::path Password = Folder / "pw.txt";

    // A P-384 CA. Alice is issued by it later and is trusted through it, although her own
    // certificate is never written to the trust folder.
    TTestIdentity Ca =
        MakeIdentity(TestKey(TTestKeyKind::P384), {.CommonName = "Signer CA", .IsCA = true});
    TTestIdentity Sam = MakeIdentity(TestKey(TTestKeyKind::P256), {.CommonName = "Sam Sender"});
    // Key index 1 gives Mallory a key distinct from Sam's default P-256 key.
    TTestIdentity Mallory = MakeIdentity(TestKey(TTestKeyKind::P256, 1), {.CommonName = "Mallory"});

    // The password file holds "pw", matching MakeContainer's default password, so Decrypt opens
    // those containers without a prompt.
    void SetUp() override {
        fs::create_directories(Trust);
        WriteFileText(Trust / "ca.crt", CertToPem(Ca.Cert.get()));
        WriteFileText(Trust / "sam.crt", CertToPem(Sam.Cert.get()));
        WriteFileText(Password, "pw\n");
        WriteFileText(Input, "ship on tuesday\n");
    }

    // A password container ("pw"), signed by ASigner when one is given.
    void MakeContainer(const TTestIdentity* ASigner, const std::string& APassword = "pw") {
        // With no signer, Key stays null and the container gets HMAC protection only, as the
        // HMAC-only test relies on.
        std::unique_ptr<TOpenSSLCert> Key = ASigner ? CertObject(*ASigner, true) : nullptr;
        // "SECRET", "USA", "ACME" and "TECHNICAL" reappear in the manifest as the class, rel, org
        // and cat fields that the escape test edits.
        TTDFManager::EncryptFile(Input, Container, nullptr, Key.get(), 1048576, "SECRET", "USA",
                                 true, APassword, "text/plain", "ACME", "TECHNICAL", "", {});
    }

    // Output is removed first so that a refused run can be told apart by the absence of the file.
    // Extra arguments go after the fixed ones.
    TProcessResult Decrypt(std::vector<std::string> AExtra = {}) {
        fs::remove(Output);
        std::vector<std::string> Args{"decrypt",       Container.string(), "-o",
                                      Output.string(), "--password-file",  Password.string(),
                                      "--trust-dir",   Trust.string()};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        return RunVarnel(Args);
    }

    // Takes no password: inspect reads the manifest and checks its signature against the trust
    // folder only.
    TProcessResult Inspect(std::vector<std::string> AExtra = {}) {
        std::vector<std::string> Args{"inspect", Container.string(), "--trust-dir", Trust.string()};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        return RunVarnel(Args);
    }

    // The kid text exactly as the program prints it inside "(kid ...)".
    static std::string KidOf(const TTestIdentity& AIdentity) {
        return CertObject(AIdentity, false)->GetCertificateID();
    }
};

} // namespace

// Covers four outcomes: trusted directly (Sam), trusted through the CA (Alice), present in the
// folder but expired (Old), and absent (Mallory).
TEST_F(CliSigner, DecryptSaysWhoSignedAndWhetherTheTrustFolderVouches) {
    TTestIdentity Alice =
        MakeIdentity(TestKey(TTestKeyKind::P256, 2),
                     {.CommonName = "Alice", .KeyUsage = "digitalSignature"}, &Ca);
    // The validity window ended 24 hours ago, so even with old.crt in the trust folder the reason
    // given is "expired".
    TTestIdentity Old =
        MakeIdentity(TestKey(TTestKeyKind::P256, 3),
                     {.CommonName = "Old Signer", .ValidFrom = -48h, .ValidUntil = -24h});
    WriteFileText(Trust / "old.crt", CertToPem(Old.Cert.get()));
    struct TCase {
        const TTestIdentity* Signer;
        std::string Status; // after "NAME (kid KID), "
    };
    const TCase Cases[] = {
        {&Sam, "trusted"},
        {&Alice, "trusted"},
        {&Old, "not trusted: expired"},
        {&Mallory, "not trusted: not in the trust folder"},
    };
    for (const TCase& Case : Cases) {
        const std::string Name = CertObject(*Case.Signer, false)->GetDisplayName();
        SCOPED_TRACE(Name);
        // Each case starts from a fresh container signed by that case's signer.
        fs::remove(Container);
        MakeContainer(Case.Signer);
        auto R = Decrypt();
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(TextOf(ReadFileBytes(Output)), "ship on tuesday\n");
        const std::string Line =
            "Signer: " + Name + " (kid " + KidOf(*Case.Signer) + "), " + Case.Status;
        // Exactly one signer line, and it is the last line on stderr.
        EXPECT_EQ(SignerLinesOf(R.Err), std::vector<std::string>{Line});
        EXPECT_EQ(R.LastErrorLine(), Line);

        auto Shown = Inspect();
        ASSERT_EQ(Shown.ExitCode, 0) << Shown.Err;
        // inspect must report the same trust status as decrypt, in its aligned Signature and Trust
        // fields.
        EXPECT_NE(
            Shown.Out.find("  Signature:      valid\n  Trust:          " + Case.Status + "\n"),
            std::string::npos)
            << Shown.Out;
    }
}

// Mallory changes class S to P and re-signs, so the signature verifies. Decrypt still succeeds but
// names Mallory as untrusted, and --require-signer turns that into a refusal.
TEST_F(CliSigner, OutsiderWhoResignsAChangedLabelIsShownAndCanBeRefused) {
    MakeContainer(&Sam);
    EditManifestText(Container, [&](const std::string& AText) {
        return ResignManifest(ReplaceOnce(AText, "\"class\":\"S\"", "\"class\":\"P\""),
                              *CertObject(Mallory, true));
    });
    const std::string Line =
        "Signer: Mallory (kid " + KidOf(Mallory) + "), not trusted: not in the trust folder";
    auto Plain = Decrypt();
    ASSERT_EQ(Plain.ExitCode, 0) << Plain.Err;
    EXPECT_EQ(Plain.LastErrorLine(), Line);
    auto Quiet = Decrypt({"--quiet"}); // quiet silences progress, not this warning
    ASSERT_EQ(Quiet.ExitCode, 0) << Quiet.Err;
    // With --quiet the warning is the whole of stderr.
    EXPECT_EQ(Quiet.Err, Line + "\n");

    auto Shown = Inspect();
    for (const std::string& Expected :
         {std::string("Classification: P (PUBLIC)"), std::string("Signer:         Mallory"),
          "Signer kid:     " + KidOf(Mallory), std::string("Signature:      valid"),
          std::string("Trust:          not trusted: not in the trust folder")})
        EXPECT_NE(Shown.Out.find(Expected), std::string::npos) << Expected << "\n" << Shown.Out;

    fs::remove(Output);
    // Taken after Output was removed, so equality afterwards shows the refused run created nothing
    // at all.
    const std::set<fs::path> Before = FilesIn(Folder.Path());
    auto Required = Decrypt({"--require-signer"});
    EXPECT_EQ(Required.ExitCode, 1);
    EXPECT_EQ(Required.LastErrorLine(), "Decryption failed: A trusted signer is required, but "
                                        "Mallory (kid " +
                                            KidOf(Mallory) +
                                            ") is not trusted: not in the trust folder.");
    // On refusal the error replaces the signer line rather than following it.
    EXPECT_TRUE(SignerLinesOf(Required.Err).empty());
    EXPECT_EQ(Required.Out, "");
    EXPECT_EQ(FilesIn(Folder.Path()), Before); // no output, no temporary file

    // Control case: a genuine container from Sam passes the same requirement.
    fs::remove(Container);
    MakeContainer(&Sam);
    auto Genuine = Decrypt({"--require-signer"});
    EXPECT_EQ(Genuine.ExitCode, 0) << Genuine.Err;
    EXPECT_EQ(Genuine.LastErrorLine(), "Signer: Sam Sender (kid " + KidOf(Sam) + "), trusted");
}

TEST_F(CliSigner, HmacOnlyContainerHasNoSignerAndFailsTheRequirement) {
    MakeContainer(nullptr);
    auto R = Decrypt();
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.LastErrorLine(), HmacOnlyLine);
    auto Required = Decrypt({"--require-signer"});
    EXPECT_EQ(Required.ExitCode, 1);
    EXPECT_EQ(Required.LastErrorLine(),
              "Decryption failed: A trusted signer is required, but the container has none: its "
              "manifest is protected by an HMAC only.");
    EXPECT_FALSE(fs::exists(Output));
}

// A forger's own container claiming Sam by "x5c" and "kid" under a lower-case
// HMAC algorithm: no command names Sam as its signer.
TEST_F(CliSigner, LowerCaseHs256ForgeryShowsNoSigner) {
    // The forger's own password, so decrypt can open the forged container and show what it
    // reports.
    WriteFileText(Password, "forger\n");
    MakeContainer(nullptr, "forger");
    // The root signature claims Sam through kid and x5c, using a lower-case algorithm name. The
    // manifest is then re-protected with the forger's HMAC, so it is authentic as far as the
    // password goes.
    EditManifestText(Container, [&](const std::string& AText) {
        std::string Forged = WithRootSignatureMember(AText, "alg", "hs256");
        Forged = WithRootSignatureMember(Forged, "kid", KidOf(Sam));
        Forged =
            WithRootSignatureMember(Forged, "x5c", CertObject(Sam, false)->GetCertificateBase64());
        return ReprotectWithPassword(Forged, "forger");
    });
    auto R = Decrypt();
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(SignerLinesOf(R.Err), std::vector<std::string>{HmacOnlyLine});

    auto Shown = Inspect();
    ASSERT_EQ(Shown.ExitCode, 0) << Shown.Err;
    EXPECT_NE(Shown.Out.find("Algorithm:      hs256\n  Signer:         none (HMAC only"),
              std::string::npos)
        << Shown.Out;
    // Neither Sam's name nor his kid may appear anywhere in the output.
    EXPECT_EQ(Shown.Out.find("Sam Sender"), std::string::npos) << Shown.Out;
    EXPECT_EQ(Shown.Out.find(KidOf(Sam)), std::string::npos) << Shown.Out;

    auto Json = Inspect({"--json"});
    ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
    std::optional<TJsonValue> Root = ParseJson(Json.Out);
    ASSERT_TRUE(Root && Root->IsObject()) << Json.Out;
    // In JSON the signer is an explicit null, while kid is absent, so Find returns nullptr.
    const TJsonValue* Status = Root->Find("signerStatus");
    ASSERT_TRUE(Status && Status->IsObject()) << Json.Out;
    EXPECT_EQ(Status->Find("protection")->Text(), "HMAC");
    EXPECT_EQ(Status->Find("signer")->Kind(), TJsonKind::jkNull);
    EXPECT_EQ(Status->Find("kid"), nullptr);
}

TEST_F(CliSigner, JsonCarriesTheSignerFindings) {
    MakeContainer(&Sam);
    auto Json = Inspect({"--json"});
    ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
    // The manifest as stored, then the findings as its last member.
    const std::string Stored = ManifestTextOf(Container);
    // Stored without its last character (the closing brace), followed by ",\"signerStatus\":{",
    // must begin the output. This shows the manifest bytes are passed through unchanged and
    // signerStatus is appended as the last member.
    EXPECT_EQ(Json.Out.rfind(Stored.substr(0, Stored.size() - 1) + ",\"signerStatus\":{", 0), 0u)
        << Json.Out;
    std::optional<TJsonValue> Root = ParseJson(Json.Out);
    ASSERT_TRUE(Root) << Json.Out;
    const TJsonValue& Status = *Root->Find("signerStatus");
    EXPECT_EQ(Status.Find("algorithm")->Text(), "ES256");
    EXPECT_EQ(Status.Find("protection")->Text(), "signature");
    EXPECT_EQ(Status.Find("signer")->Text(), "Sam Sender");
    EXPECT_EQ(Status.Find("kid")->Text(), KidOf(Sam));
    EXPECT_EQ(Status.Find("signatureValid")->Kind(), TJsonKind::jkTrue);
    EXPECT_EQ(Status.Find("trusted")->Kind(), TJsonKind::jkTrue);

    // Removing Sam's certificate flips trusted to false and adds a trustReason.
    fs::remove(Trust / "sam.crt");
    Root = ParseJson(Inspect({"--json"}).Out);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Root->Find("signerStatus")->Find("trusted")->Kind(), TJsonKind::jkFalse);
    EXPECT_EQ(Root->Find("signerStatus")->Find("trustReason")->Text(), "not in the trust folder");
}

// Every text inspect prints from a manifest, and the signer line of decrypt,
// stays on its line with its controls escaped.
TEST_F(CliSigner, ControlCharactersInEveryPrintedFieldAreEscaped) {
    MakeContainer(&Sam);
    // The line count for a clean container. Escaped output must keep exactly this count, so no
    // injected line end breaks a line.
    const std::size_t CleanLines = LinesOf(Inspect().Out).size();
    // JSON escape text, so the edited manifest stays valid JSON while its decoded values contain
    // ESC.
    const std::string Esc = "\\u001b";
    // ReplaceOnce changes the first occurrence only. Together the edits put a control into every
    // field that inspect prints.
    const std::pair<std::string, std::string> Edits[] = {
        {"\"createdAt\":\"", "\"createdAt\":\"" + Esc + "[2J"},
        {"\"fileName\":\"orders.txt\"", "\"fileName\":\"ord\\ners" + Esc + "[8m.txt\""},
        {"\"mimeType\":\"text/plain\"", "\"mimeType\":\"text/\\r\\u0007plain\""},
        {"\"class\":\"S\"", "\"class\":\"S\\u2028\""},
        {"\"rel\":[\"USA\"]", "\"rel\":[\"U\\u009bSA\",\"G\\nBR\"]"},
        {"\"cat\":[\"TECHNICAL\"]", "\"cat\":[\"TECH\\u202eNICAL\"]"},
        {"\"org\":\"ACME\"", "\"org\":\"AC" + Esc + "]0;owned\\u0007ME\""},
        {"\"accessMode\":\"pass\"", "\"accessMode\":\"pa\\nss\""},
        {"\"wrappingAlg\":\"PBES2", "\"wrappingAlg\":\"\\u007fPBES2"},
        {"\"alg\":\"ES256\"", "\"alg\":\"ES" + Esc + "256\""},
        {"\"kid\":\"" + KidOf(Sam), "\"kid\":\"\\n" + KidOf(Sam)},
    };
    // The edited text is returned as is; EditManifestText is left to store it.
    EditManifestText(Container, [&](std::string AText) {
        for (const auto& [From, To] : Edits)
            AText = ReplaceOnce(AText, From, To);
        return AText;
    });

    auto Shown = Inspect();
    ASSERT_EQ(Shown.ExitCode, 0) << Shown.Err;
    // Raw output must carry none of the controls, even though each field held one.
    EXPECT_FALSE(HasTerminalControls(Shown.Out)) << Shown.Out;
    EXPECT_EQ(LinesOf(Shown.Out).size(), CleanLines) << Shown.Out;
    for (const char* Expected : {"ord\\ners\\x1B[8m.txt", "text/\\r\\x07plain", "S\\u2028",
                                 "U\\u009BSA, G\\nBR", "TECH\\u202ENICAL", "AC\\x1B]0;owned\\x07ME",
                                 "pa\\nss  \\x7FPBES2", "ES\\x1B256", "Signer kid:     \\n"})
        EXPECT_NE(Shown.Out.find(Expected), std::string::npos) << Expected << "\n" << Shown.Out;

    auto Json = Inspect({"--json"});
    ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
    EXPECT_FALSE(HasTerminalControls(Json.Out)) << Json.Out;
    // JSON output is a single line that still parses.
    EXPECT_EQ(LinesOf(Json.Out).size(), 1u);
    EXPECT_TRUE(ParseJson(Json.Out).has_value()) << Json.Out;

    // A signer whose name would paint a second, trusted signer line.
    TTestIdentity Painter = MakeIdentity(
        TestKey(TTestKeyKind::P256, 4),
        {.CommonName = "Eve\x1B[2K\r\nSigner: Sam Sender (kid 00), trusted\x1B]0;x\x07"});
    // A fresh container signed by Painter replaces the edited one.
    fs::remove(Container);
    MakeContainer(&Painter);
    auto Painted = Inspect();
    EXPECT_FALSE(HasTerminalControls(Painted.Out)) << Painted.Out;
    EXPECT_EQ(LinesOf(Painted.Out).size(), CleanLines) << Painted.Out;
    // Painter is not trusted, so the second run refuses. Either way the name must come out escaped
    // on a single stderr line.
    for (const auto& Args : {std::vector<std::string>{}, {"--require-signer"}}) {
        auto R = Decrypt(Args);
        EXPECT_FALSE(HasTerminalControls(R.Err)) << R.Err;
        EXPECT_EQ(LinesOf(R.Err).size(), 1u) << R.Err;
        EXPECT_NE(
            R.Err.find("Eve\\x1B[2K\\r\\nSigner: Sam Sender (kid 00), trusted\\x1B]0;x\\x07 (kid "),
            std::string::npos)
            << R.Err;
    }
}
