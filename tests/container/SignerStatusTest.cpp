// Who signed a container and whether the trust folder vouches for it, as
// decryption and inspection report it; the re-signing and lower-case "hs256"
// forgeries an outsider can build without any key of the container.

#include "container/manifest/SignerStatus.h"
#include "container/TTDFManager.h"
#include "container/manifest/ManifestProtection.h"
#include "container/manifest/TVarnelManifest.h"
#include "support/CertObjects.h"
#include "support/ContainerEditor.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;

namespace {

// The expected line for any container whose root is an HMAC: decryption and inspection must both
// give it, whatever signer the manifest claims.
const std::string HmacOnlyLine =
    "Signer: none (HMAC only; anyone who can open this container could have set its label)";

// A snapshot of the folder's direct entries, not recursive; comparing two snapshots shows that a
// refused decryption created no file, final or temporary.
std::set<fs::path> FilesIn(const fs::path& AFolder) {
    std::set<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(AFolder))
        Files.insert(Entry.path());
    return Files;
}

// Each test gets a fresh folder with the input memo, a trust folder holding only Alice's
// certificate, and keys for Alice and Mallory. Mallory's certificate is never written to the trust
// folder, so his signatures verify but are never trusted.
class SignerStatus : public TContainerFilesTest {
protected:
    SignerStatus() : TContainerFilesTest("memo.txt") {}

    fs::path Trust = Folder / "trust";
    TTestIdentity Alice =
        MakeIdentity(TestKey(TTestKeyKind::P256),
                     {.CommonName = "Alice Sender", .KeyUsage = "digitalSignature"});
    TTestIdentity Mallory = MakeIdentity(TestKey(TTestKeyKind::P384), {.CommonName = "Mallory"});
    std::unique_ptr<TOpenSSLCert> AliceKey = CertObject(Alice, true);
    std::unique_ptr<TOpenSSLCert> MalloryKey = CertObject(Mallory, true);

    // Members are initialized in the constructor, before SetUp runs, so Trust and Alice's
    // certificate are ready here.
    void SetUp() override {
        fs::create_directory(Trust);
        WriteFileText(Trust / "alice.crt", CertToPem(Alice.Cert.get()));
        WriteFileText(Input, "the budget is approved\n");
    }

    // A password container; signed by ASender when one is given.
    void Encrypt(const TOpenSSLCert* ASender, const std::string& APassword = "pw") {
        // A null ASender gives an HMAC-only container. The SECRET label shows in the manifest as
        // "class":"S", the text that ResignAsMallory and the tampering test replace.
        TTDFManager::EncryptFile(Input, Container, nullptr, ASender, 1048576, "SECRET", "USA", true,
                                 APassword, "text/plain", "ACME", "TECHNICAL", "", {});
    }

    // ARequireTrusted asks decryption to throw unless the trust folder vouches for the signer; the
    // folder is passed on every call.
    TDecryptResult Decrypt(bool ARequireTrusted = false, const std::string& APassword = "pw") {
        return TTDFManager::DecryptFile(Container, Output, nullptr, APassword, {},
                                        {Trust.string(), ARequireTrusted});
    }

    // Checks the signer from the manifest alone, without decrypting, and passes both the parsed
    // manifest and its exact text. Unlike Decrypt, it reports a bad signature in the returned
    // status instead of throwing.
    TSignerStatus Inspect() {
        const std::string Text = ManifestTextOf(Container);
        return InspectSignerStatus(TVarnelManifest::FromJson(Text), Text, Trust.string());
    }

    // What an outsider does: lowers the classification and signs anew.
    void ResignAsMallory() {
        // One replacement followed by a fresh signature with Mallory's key, so the manifest stays
        // self-consistent and only the signer differs.
        EditManifestText(Container, [&](const std::string& AText) {
            return ResignManifest(ReplaceOnce(AText, "\"class\":\"S\"", "\"class\":\"P\""),
                                  *MalloryKey);
        });
    }

    std::string Kid(const TOpenSSLCert& ACert) { return ACert.GetCertificateID(); }
};

} // namespace

// Only the spelling HS256, with its letters in any case, counts as an HMAC. A trailing space,
// another size, an unknown alg or an empty alg all take the signature branch.
TEST(RootProtection, OnlyHs256InAnyCaseIsTheHmac) {
    const std::pair<const char*, TRootProtection> Cases[] = {
        {"HS256", TRootProtection::rpHMAC},        {"hs256", TRootProtection::rpHMAC},
        {"hS256", TRootProtection::rpHMAC},        {"ES256", TRootProtection::rpSignature},
        {"HS384", TRootProtection::rpSignature},   {"HS256 ", TRootProtection::rpSignature},
        {"UNKNOWN", TRootProtection::rpSignature}, {"", TRootProtection::rpSignature},
    };
    for (const auto& [Alg, Expected] : Cases) {
        TRootSignature Signature;
        Signature.alg = Alg;
        EXPECT_EQ(RootProtectionOf(Signature), Expected) << '"' << Alg << '"';
    }
}

// Decryption with a trusted signer required succeeds, and decryption and inspection give the same
// line.
TEST_F(SignerStatus, SignerInTheTrustFolderIsTrusted) {
    Encrypt(AliceKey.get());
    const TDecryptResult Result = Decrypt(true);
    EXPECT_EQ(TextOf(ReadFileBytes(Output)), "the budget is approved\n");
    const std::string Expected = "Signer: Alice Sender (kid " + Kid(*AliceKey) + "), trusted";
    EXPECT_EQ(SignerStatusLine(Result.Signer), Expected);
    EXPECT_EQ(SignerStatusLine(Inspect()), Expected);

    fs::remove(Trust / "alice.crt"); // the folder is read at each call
    EXPECT_EQ(SignerStatusLine(Inspect()), "Signer: Alice Sender (kid " + Kid(*AliceKey) +
                                               "), not trusted: not in the trust folder");
}

// Without the trust requirement, the re-signed container opens with its lowered class P and a
// verifying signature; only the trust check names Mallory as untrusted.
TEST_F(SignerStatus, OutsiderWhoResignsAChangedLabelIsNotTrusted) {
    Encrypt(AliceKey.get());
    ResignAsMallory();
    // The payload is untouched and the manifest consistent: decryption
    // succeeds, and only the signer status tells.
    const TDecryptResult Result = Decrypt();
    EXPECT_EQ(TextOf(ReadFileBytes(Output)), "the budget is approved\n");
    EXPECT_EQ(TVarnelManifest::FromJson(ManifestTextOf(Container)).oLABEL.class_, "P");
    const std::string Expected =
        "Signer: Mallory (kid " + Kid(*MalloryKey) + "), not trusted: not in the trust folder";
    EXPECT_EQ(SignerStatusLine(Result.Signer), Expected);
    const TSignerStatus Inspected = Inspect();
    EXPECT_TRUE(Inspected.SignatureValid);
    EXPECT_EQ(SignerStatusLine(Inspected), Expected);
}

// Both refusal kinds, an untrusted re-signer and no signer at all, must throw before any output or
// temporary file appears.
TEST_F(SignerStatus, RequiringATrustedSignerRefusesBeforeWritingAnything) {
    struct TCase {
        const char* Name;
        bool Resigned; // signed by Alice, then re-signed by Mallory; else HMAC only
        std::string Message;
    };
    const TCase Cases[] = {
        {"re-signed by an outsider", true,
         "A trusted signer is required, but Mallory (kid " + Kid(*MalloryKey) +
             ") is not trusted: not in the trust folder."},
        {"HMAC only", false,
         "A trusted signer is required, but the container has none: its manifest is protected "
         "by an HMAC only."},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case builds its own container from nothing.
        fs::remove(Container);
        Encrypt(Case.Resigned ? AliceKey.get() : nullptr);
        if (Case.Resigned)
            ResignAsMallory();
        // Taken once the container is final, so any difference can only come from files that
        // decryption itself created.
        const std::set<fs::path> Before = FilesIn(Folder.Path());
        EXPECT_EQ(ThrownMessage([&] { Decrypt(true); }), Case.Message);
        EXPECT_FALSE(fs::exists(Output));
        EXPECT_EQ(FilesIn(Folder.Path()), Before); // no temporary file left either
    }
}

// The forger's own password container, claiming a real signer by its "x5c"
// and "kid" under a lower-case HMAC algorithm: it takes the HMAC branch
// everywhere, so it names no signer anywhere.
TEST_F(SignerStatus, LowerCaseHs256ForgeryNamesNoSigner) {
    // The forger signs nothing. After the edits, ReprotectWithPassword renews the HMAC under the
    // forger's own password, so the container decrypts without error.
    Encrypt(nullptr, "forger");
    EditManifestText(Container, [&](const std::string& AText) {
        std::string Forged = WithRootSignatureMember(AText, "alg", "hs256");
        Forged = WithRootSignatureMember(Forged, "kid", Kid(*AliceKey));
        Forged = WithRootSignatureMember(Forged, "x5c", AliceKey->GetCertificateBase64());
        return ReprotectWithPassword(Forged, "forger");
    });
    const TDecryptResult Result = Decrypt(false, "forger");
    // Even with Alice's kid and certificate in the manifest, the lower-case alg keeps HMAC
    // protection, so no signer is named and a required trusted signer is still refused.
    EXPECT_EQ(Result.Signer.Protection, TRootProtection::rpHMAC);
    EXPECT_EQ(SignerStatusLine(Result.Signer), HmacOnlyLine);
    EXPECT_EQ(SignerStatusLine(Inspect()), HmacOnlyLine);
    EXPECT_THAT([&] { Decrypt(true, "forger"); },
                ThrowsMessage<EVarnelError>(::testing::HasSubstr("an HMAC only")));
}

// Changing the label without re-signing leaves Alice's signature unverifiable. Inspection returns
// a status that carries the reason, while decryption throws the same reason.
TEST_F(SignerStatus, ChangedManifestWithoutNewSignatureIsReportedNotRaisedByInspection) {
    Encrypt(AliceKey.get());
    EditManifestText(Container, [](const std::string& AText) {
        return ReplaceOnce(AText, "\"class\":\"S\"", "\"class\":\"P\"");
    });
    const TSignerStatus Status = Inspect();
    EXPECT_FALSE(Status.SignatureValid);
    EXPECT_FALSE(Status.Trusted);
    EXPECT_EQ(SignerStatusText(Status), "Alice Sender (kid " + Kid(*AliceKey) +
                                            "), signature not valid: Root signature "
                                            "validation failed.");
    EXPECT_EQ(ThrownMessage([&] { Decrypt(); }), "Root signature validation failed.");
}

TEST_F(SignerStatus, SignerNameWithControlsStaysOnOneLine) {
    TTestIdentity Painter =
        MakeIdentity(TestKey(TTestKeyKind::P256, 1),
                     {.CommonName = "Eve\x1B]0;title\x07\nSigner: Alice Sender (kid 00), trusted"});
    auto PainterKey = CertObject(Painter, true);
    // Painter's certificate is trusted, so the real verdict is trusted as well; only the escaping
    // keeps the name from passing for a separate line.
    WriteFileText(Trust / "painter.crt", CertToPem(Painter.Cert.get()));
    Encrypt(PainterKey.get());
    // The escape sequence, bell and newline in the name come out as backslash escapes, so the fake
    // trusted line stays inside the name and the real kid and verdict follow it.
    EXPECT_EQ(SignerStatusLine(Decrypt().Signer),
              "Signer: Eve\\x1B]0;title\\x07\\nSigner: Alice Sender (kid 00), trusted (kid " +
                  Kid(*PainterKey) + "), trusted");
}
