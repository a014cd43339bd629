// The command line with recipient certificates, sender identities, decryption
// identities and the local trust folder, cross-checked with the openssl tool.

#include "container/manifest/ManifestProtection.h"
#include "container/manifest/TVarnelManifest.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "support/CertObjects.h"
#include "support/ContainerEditor.h"
#include "support/OpenSSLCommand.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Folder, Input, Container and Output come from TContainerFilesTest, which is given "orders.txt".
class CliCertificates : public TContainerFilesTest {
protected:
    CliCertificates() : TContainerFilesTest("orders.txt") {}

    // The failure text checked below names this folder as "the Certificates folder".
    fs::path Trust = Folder / "Certificates";

    // Members initialise in declaration order. Ca must come before Alice, whose certificate it
    // issues.
    TTestIdentity Ca =
        MakeIdentity(TestKey(TTestKeyKind::P384), {.CommonName = "Varnel Test CA", .IsCA = true});
    TTestIdentity Alice = MakeIdentity(TestKey(TTestKeyKind::RSA2048),
                                       {.CommonName = "Alice", .Email = "alice@example.org"}, &Ca);
    // Bob and Sam are made without an issuer. Sam's P-521 key is why the root signature is
    // expected as ES512.
    TTestIdentity Bob = MakeIdentity(TestKey(TTestKeyKind::P256), {.CommonName = "Bob"});
    TTestIdentity Sam = MakeIdentity(TestKey(TTestKeyKind::P521), {.CommonName = "Sam Sender"});

    // Only the CA certificate goes into the trust folder. Sam's key file is protected with
    // "sam-secret", and sam.pw holds it with a trailing newline.
    void SetUp() override {
        fs::create_directories(Trust);
        WriteFileText(Trust / "ca.crt", CertToPem(Ca.Cert.get()));
        WriteIdentityFiles(Alice, Folder.Path(), "alice");
        WriteIdentityFiles(Bob, Folder.Path(), "bob");
        WriteIdentityFiles(Sam, Folder.Path(), "sam", "sam-secret");
        WriteFileText(Folder / "sam.pw", "sam-secret\n");
        WriteFileText(Input, "ship on tuesday\n");
    }

    // Every encryption writes Container and checks certificates against Trust. AExtra is appended
    // after these.
    std::vector<std::string> EncryptArgs(std::vector<std::string> AExtra) {
        std::vector<std::string> Args{"encrypt",          Input.string(), "-o",
                                      Container.string(), "--trust-dir",  Trust.string()};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        return Args;
    }

    TProcessResult DecryptAs(const std::string& AIdentity) {
        // Removing the previous output keeps a result from an earlier decryption from passing the
        // content check.
        fs::remove(Output);
        return RunVarnel({"decrypt", Container.string(), "-o", Output.string(), "--identity",
                          (Folder / AIdentity).string(), "--trust-dir", Trust.string()});
    }

    TVarnelManifest Manifest() { return TVarnelManifest::FromJson(ManifestTextOf(Container)); }
};

} // namespace

TEST_F(CliCertificates, RecipientsOpenWhatWasMadeForThem) {
    auto R = RunVarnel(EncryptArgs({"--recipient", (Folder / "alice.crt").string(), "--recipient",
                                    (Folder / "bob.crt").string()}));
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    for (const char* Who : {"alice.pem", "bob.pem"}) {
        auto D = DecryptAs(Who);
        EXPECT_EQ(D.ExitCode, 0) << Who << D.Err;
        EXPECT_EQ(TextOf(ReadFileBytes(Output)), "ship on tuesday\n");
    }
    // Sam's identity loads with its password but is no recipient, so the failure is one of
    // authorization, not of loading.
    auto Stranger = RunVarnel({"decrypt", Container.string(), "-o", Output.string(), "--identity",
                               (Folder / "sam.pem").string(), "--identity-password-file",
                               (Folder / "sam.pw").string(), "--trust-dir", Trust.string()});
    EXPECT_EQ(Stranger.LastErrorLine(), "Decryption failed: Authorization missing.");

    auto Shown = RunVarnel({"inspect", Container.string()});
    // Inspect lists each recipient by kid and by a wrapping algorithm that follows the key type:
    // RSA-OAEP-256 for Alice's RSA key, ECDH-ES+A256KW for Bob's EC key.
    auto AliceKid = CertObject(Alice, false)->GetCertificateID();
    auto BobKid = CertObject(Bob, false)->GetCertificateID();
    EXPECT_NE(Shown.Out.find("cert  RSA-OAEP-256  kid " + AliceKid), std::string::npos)
        << Shown.Out;
    EXPECT_NE(Shown.Out.find("cert  ECDH-ES+A256KW  kid " + BobKid), std::string::npos);
}

TEST_F(CliCertificates, SenderSignsAndReceivesAccessFirst) {
    auto R = RunVarnel(
        EncryptArgs({"--sender", (Folder / "sam.pem").string(), "--sender-password-file",
                     (Folder / "sam.pw").string(), "--recipient", (Folder / "bob.crt").string()}));
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    TVarnelManifest M = Manifest();
    std::string SamKid = CertObject(Sam, false)->GetCertificateID();
    // Two entries, the sender's own first and then Bob's.
    ASSERT_EQ(M.encryptionInformation.keyAccess.size(), 2u);
    EXPECT_EQ(M.encryptionInformation.keyAccess[0].kid, SamKid);
    EXPECT_EQ(M.rootSignature.alg, "ES512");

    auto Shown = RunVarnel({"inspect", Container.string()});
    EXPECT_NE(Shown.Out.find("Signer:         Sam Sender"), std::string::npos) << Shown.Out;
    EXPECT_NE(Shown.Out.find("Signer kid:     " + SamKid), std::string::npos);
    // Signing does not take away the recipient's access.
    EXPECT_EQ(DecryptAs("bob.pem").ExitCode, 0);
}

TEST_F(CliCertificates, TrustAndIdentityFailuresNameTheRole) {
    TTestIdentity Stranger = MakeIdentity(TestKey(TTestKeyKind::P256, 1), {.CommonName = "Eve"},
                                          &Sam); // issued by a non-CA that is not in the folder
    WriteIdentityFiles(Stranger, Folder.Path(), "eve");
    // The validity window runs from 48 to 24 hours before now, so the certificate has already
    // expired.
    TTestIdentity Expired =
        MakeIdentity(TestKey(TTestKeyKind::P256, 2), {.CommonName = "Old",
                                                      .ValidFrom = -std::chrono::hours(48),
                                                      .ValidUntil = -std::chrono::hours(24)});
    WriteIdentityFiles(Expired, Folder.Path(), "old");

    struct TCase {
        std::vector<std::string> Args;
        std::string LastLine;
    };
    const TCase Cases[] = {
        {{"--recipient", (Folder / "eve.crt").string()},
         "Encryption failed: recipient certificate: issuer certificate was not found as a valid "
         "local CA in the Certificates folder."},
        {{"--recipient", (Folder / "old.crt").string()},
         "Encryption failed: recipient certificate: certificate is not currently valid."},
        {{"--sender", (Folder / "bob.crt").string()},
         "Encryption failed: The selected sender identity does not contain a private key."},
    };
    for (const auto& C : Cases) {
        auto R = RunVarnel(EncryptArgs(C.Args));
        EXPECT_EQ(R.ExitCode, 1);
        EXPECT_EQ(R.LastErrorLine(), C.LastLine);
        // No failed encryption leaves a container behind.
        EXPECT_FALSE(fs::exists(Container));
    }
    // A combined file whose key the (missing) password does not open.
    auto Locked = RunVarnel(EncryptArgs({"--sender", (Folder / "sam.pem").string()}));
    // The message names the key file by its bare name, not its full path.
    EXPECT_EQ(Locked.LastErrorLine(),
              "Encryption failed: Sender identity load failed: The private key in \"sam.pem\" "
              "could not be decrypted with the given password.");

    // A key file of its own (paired with its certificate) that the password
    // does not open is a load failure.
    WriteFileText(Folder / "samkey.key", KeyToPem(Sam.Key.get(), "sam-secret"));
    WriteFileText(Folder / "samkey.crt", CertToPem(Sam.Cert.get()));
    auto WrongPassword = RunVarnel(EncryptArgs({"--sender", (Folder / "samkey.key").string()}));
    // Only the prefix is checked (rfind at position 0); the rest of the message is not fixed here.
    EXPECT_EQ(
        WrongPassword.LastErrorLine().rfind("Encryption failed: Sender identity load failed: ", 0),
        0u)
        << WrongPassword.Err;
}

TEST_F(CliCertificates, AnOutsideToolAgreesOnKeysAndSignatures) {
    auto R = RunVarnel(EncryptArgs({"--recipient", (Folder / "alice.crt").string(), "--sender",
                                    (Folder / "sam.pem").string(), "--sender-password-file",
                                    (Folder / "sam.pw").string(), "--password-file",
                                    (Folder / "sam.pw").string()}));
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    std::string Text = ManifestTextOf(Container);
    TVarnelManifest M = TVarnelManifest::FromJson(Text);

    // The RSA entry opens with openssl's OAEP-SHA-256 to the DEK whose HMAC
    // under the base IV is the manifest's contentEncryptionKeyId.
    const auto& Access = M.encryptionInformation.keyAccess;
    ASSERT_EQ(Access.size(), 3u); // the sender first, then Alice, then the password
    ASSERT_EQ(Access[1].wrappingAlg, "RSA-OAEP-256");
    // The wrapped key is stored as base64; openssl needs the raw bytes.
    WriteFileBytes(Folder / "wrapped.bin", Base64ToBytes(Access[1].wrappedKey));
    // Written without a password so that openssl can read it directly.
    WriteFileText(Folder / "alice.key", KeyToPem(Alice.Key.get()));
    // RSA-OAEP-256 means OAEP with SHA-256 both as the hash and for MGF1, so both are set.
    RunOpenSSLCommand({"pkeyutl", "-decrypt", "-inkey", (Folder / "alice.key").string(), "-in",
                       (Folder / "wrapped.bin").string(), "-out", (Folder / "dek.bin").string(),
                       "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256",
                       "-pkeyopt", "rsa_mgf1_md:sha256"});
    TBytes DEK = ReadFileBytes(Folder / "dek.bin");
    // The data encryption key is 256 bits.
    ASSERT_EQ(DEK.size(), 32u);
    TBytes IV = Base64ToBytes(M.encryptionInformation.method.iv);
    EXPECT_EQ(BytesToBase64(TTDFCryptoEngine::HMAC_SHA256(IV, DEK)),
              M.encryptionInformation.method.contentEncryptionKeyId);

    // The ES512 root signature, turned back into DER, verifies with openssl.
    auto SamCert = CertObject(Sam, false);
    // BuildSigningInput gives the exact bytes the root signature covers.
    WriteFileBytes(Folder / "input.bin", BuildSigningInput(Text));
    // An ES512 signature is stored as raw r and s values, while openssl dgst -verify expects DER.
    // RawToDER converts it using Sam's certificate.
    WriteFileBytes(Folder / "sig.der",
                   TTDFCryptoEngine::RawToDER(Base64ToBytes(M.rootSignature.sig), *SamCert));
    // dgst -verify takes a public key, so it is extracted from sam.crt first.
    RunOpenSSLCommand({"x509", "-in", (Folder / "sam.crt").string(), "-pubkey", "-noout", "-out",
                       (Folder / "sam.pub").string()});
    // ES512 signs a SHA-512 digest, so -sha512 must match.
    std::string Verified = RunOpenSSLCommand(
        {"dgst", "-sha512", "-verify", (Folder / "sam.pub").string(), "-signature",
         (Folder / "sig.der").string(), (Folder / "input.bin").string()});
    // openssl prints "Verified OK" only when the signature matches.
    EXPECT_NE(Verified.find("Verified OK"), std::string::npos) << Verified;
}
