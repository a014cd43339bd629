// Containers for certificate recipients and with signed manifests.

#include "container/TTDFManager.h"
#include "container/manifest/TVarnelManifest.h"
#include "crypto/TCertLoader.h"
#include "platform/Error.h"
#include "support/CertObjects.h"
#include "support/ContainerEditor.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

using TCertList = std::vector<const TOpenSSLCert*>;

void Encrypt(const fs::path& AInput, const fs::path& AOutput, const TCertList& ARecipients,
             const TOpenSSLCert* ASender = nullptr, const std::string& APassword = "") {
    TTDFManager::EncryptFile(AInput, AOutput, &ARecipients, ASender, 1048576, "SECRET", "USA", true,
                             APassword, "text/plain", "ACME", "TECHNICAL", "", {});
}

TVarnelManifest ManifestOf(const fs::path& AContainer) {
    return TVarnelManifest::FromJson(ManifestTextOf(AContainer));
}

class CertificateContainer : public TContainerFilesTest {
protected:
    CertificateContainer() : TContainerFilesTest("plan.txt") {}

    TTestIdentity Rsa = MakeIdentity(TestKey(TTestKeyKind::RSA2048), {.CommonName = "Rita RSA"});
    TTestIdentity Ec = MakeIdentity(TestKey(TTestKeyKind::P256), {.CommonName = "Eve EC"});
    TTestIdentity Third = MakeIdentity(TestKey(TTestKeyKind::P256, 1), {.CommonName = "Tom"});

    void SetUp() override { WriteFileText(Input, "meet at noon\n"); }

    std::string DecryptWith(const TOpenSSLCert* AKey, const std::string& APassword = "") {
        return ThrownMessage([&] { TTDFManager::DecryptFile(Container, Output, AKey, APassword); });
    }

    void EditManifest(const std::function<std::string(const std::string&)>& AEdit) {
        EditManifestText(Container, AEdit);
    }
};

} // namespace

TEST_F(CertificateContainer, RsaAndEcRecipientsEachOpenIt) {
    auto RsaCert = CertObject(Rsa, false, "/certs/rita.crt");
    auto EcCert = CertObject(Ec, false, "eve.pem");
    Encrypt(Input, Container, {RsaCert.get(), EcCert.get()});

    TVarnelManifest M = ManifestOf(Container);
    const auto& Entries = M.encryptionInformation.keyAccess;
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(Entries[0].accessMode, "cert");
    EXPECT_EQ(Entries[0].wrappingAlg, "RSA-OAEP-256");
    EXPECT_EQ(Entries[0].url, "urn:file:rita.crt");
    EXPECT_EQ(Entries[0].kid, RsaCert->GetCertificateID());
    EXPECT_EQ(Entries[0].wrappedKey.size(), 344u);
    EXPECT_TRUE(Entries[0].ephemeralPublicKey.empty());
    EXPECT_EQ(Entries[1].wrappingAlg, "ECDH-ES+A256KW");
    EXPECT_EQ(Entries[1].wrappedKey.size(), 56u);
    EXPECT_FALSE(Entries[1].ephemeralPublicKey.empty());
    EXPECT_EQ(M.rootSignature.alg, "HS256");

    for (const TTestIdentity* Holder : {&Rsa, &Ec}) {
        fs::remove(Output);
        auto Key = CertObject(*Holder, true);
        EXPECT_EQ(DecryptWith(Key.get()), "");
        EXPECT_EQ(TextOf(ReadFileBytes(Output)), "meet at noon\n");
    }
    auto Stranger = CertObject(Third, true);
    fs::remove(Output);
    EXPECT_EQ(DecryptWith(Stranger.get()), "Authorization missing.");
    EXPECT_FALSE(fs::exists(Output));
}

TEST_F(CertificateContainer, TwoEcRecipientsOnOneCurveGetTheirOwnEphemeralKeys) {
    auto A = CertObject(Ec, false, "a.crt");
    auto B = CertObject(Third, false, "b.crt");
    Encrypt(Input, Container, {A.get(), B.get()});
    const auto& Entries = ManifestOf(Container).encryptionInformation.keyAccess;
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_NE(Entries[0].ephemeralPublicKey, Entries[1].ephemeralPublicKey);
}

TEST_F(CertificateContainer, CertificateEntryWinsWhenItComesFirst) {
    auto EcCert = CertObject(Ec, false, "eve.crt");
    Encrypt(Input, Container, {EcCert.get()}, nullptr, "pw");
    auto Key = CertObject(Ec, true);
    // The certificate entry comes first, so a wrong password is never tried.
    EXPECT_EQ(DecryptWith(Key.get(), "wrong"), "");
    fs::remove(Output);
    auto Stranger = CertObject(Third, true);
    EXPECT_EQ(DecryptWith(Stranger.get(), "pw"), "");
}

TEST_F(CertificateContainer, EncryptRefusals) {
    auto Nameless = CertObject(Rsa, false, "");
    EXPECT_THAT([&] { Encrypt(Input, Container, {Nameless.get()}); },
                ThrowsMessage<EVarnelError>(
                    "Certificate key access requires a local certificate filename."));
    TTestIdentity Ed = MakeIdentity(TestKey(TTestKeyKind::Ed25519));
    auto EdCert = CertObject(Ed, false, "ed.crt");
    EXPECT_THAT([&] { Encrypt(Input, Container, {EdCert.get()}); },
                ThrowsMessage<EVarnelError>("Unsupported recipient certificate key type."));
    auto PublicSender = CertObject(Ec, false, "eve.crt");
    EXPECT_THAT([&] { Encrypt(Input, Container, {PublicSender.get()}, PublicSender.get()); },
                ThrowsMessage<EVarnelError>("Private key required."));
    EXPECT_FALSE(fs::exists(Container));
}

TEST_F(CertificateContainer, ForgedKidOnAnRsaEntryMeetsAnEcKey) {
    auto RsaCert = CertObject(Rsa, false, "rita.crt");
    Encrypt(Input, Container, {RsaCert.get()});
    auto EcKey = CertObject(Ec, true);
    EditManifest([&](const std::string& M) {
        return ReplaceOnce(M, RsaCert->GetCertificateID(), EcKey->GetCertificateID());
    });
    EXPECT_EQ(DecryptWith(EcKey.get()), "ECC decryption requires an Ephemeral Public Key.");
}

struct TSenderCase {
    TTestKeyKind Kind;
    const char* Alg;
    std::size_t SigBytes;
};

// Each sender has its own key kind, which names the case.
void PrintTo(const TSenderCase& ACase, std::ostream* AOut) {
    PrintTo(ACase.Kind, AOut);
}

class SignedManifest : public CertificateContainer,
                       public ::testing::WithParamInterface<TSenderCase> {};

TEST_P(SignedManifest, VerifiesAndRecordsTheSender) {
    TTestIdentity Sender = MakeIdentity(TestKey(GetParam().Kind), {.CommonName = "Sam Sender"});
    auto SenderCert = CertObject(Sender, true, "sam.pem");
    Encrypt(Input, Container, {}, SenderCert.get(), "pw");

    TVarnelManifest M = ManifestOf(Container);
    EXPECT_EQ(M.rootSignature.alg, GetParam().Alg);
    EXPECT_EQ(M.rootSignature.kid, SenderCert->GetCertificateID());
    EXPECT_EQ(M.rootSignature.x5c, SenderCert->GetCertificateBase64());
    EXPECT_EQ(M.rootSignature.sig.size(), (GetParam().SigBytes + 2) / 3 * 4);
    EXPECT_EQ(DecryptWith(nullptr, "pw"), "");
}

INSTANTIATE_TEST_SUITE_P(Senders, SignedManifest,
                         ::testing::Values(TSenderCase{TTestKeyKind::P256, "ES256", 64},
                                           TSenderCase{TTestKeyKind::P384, "ES384", 96},
                                           TSenderCase{TTestKeyKind::P521, "ES512", 132},
                                           TSenderCase{TTestKeyKind::RSA2048, "RS256", 256},
                                           TSenderCase{TTestKeyKind::RSA3072, "RS384", 384},
                                           TSenderCase{TTestKeyKind::RSA4096, "RS512", 512}),
                         CaseName);

TEST_F(CertificateContainer, SignatureTamperingIsRefused) {
    TTestIdentity Sender = MakeIdentity(TestKey(TTestKeyKind::P256, 2), {.CommonName = "Sam"});
    auto SenderCert = CertObject(Sender, true, "sam.pem");
    auto Other = CertObject(Third, false, "tom.crt");
    Encrypt(Input, Container, {}, SenderCert.get(), "pw");
    const std::string Kid = SenderCert->GetCertificateID();
    const std::string X5c = SenderCert->GetCertificateBase64();

    struct TCase {
        const char* Name;
        std::function<std::string(const std::string&)> Edit;
        std::string Message;
    };
    const TCase Cases[] = {
        {"kid of another certificate",
         [&](auto& M) { return ReplaceOnce(M, Kid, Other->GetCertificateID()); },
         "Root signature kid does not match x5c certificate."},
        {"kid removed", [&](auto& M) { return ReplaceOnce(M, ",\"kid\":\"" + Kid + "\"", ""); },
         "Root signature validation failed."},
        {"x5c and kid of another certificate",
         [&](auto& M) {
             return ReplaceOnce(ReplaceOnce(M, X5c, Other->GetCertificateBase64()), Kid,
                                Other->GetCertificateID());
         },
         "Root signature validation failed."},
        {"ES256 changed to RS256",
         [&](auto& M) { return ReplaceOnce(M, "\"alg\":\"ES256\"", "\"alg\":\"RS256\""); },
         "Root signature validation failed."},
        {"ES256 changed to HS256",
         [&](auto& M) { return ReplaceOnce(M, "\"alg\":\"ES256\"", "\"alg\":\"HS256\""); },
         "Root integrity HMAC validation failed."},
        {"x5c removed", [&](auto& M) { return ReplaceOnce(M, ",\"x5c\":\"" + X5c + "\"", ""); },
         "Root signature uses a certificate algorithm but no signing certificate is present."},
        {"label changed", [&](auto& M) { return ReplaceOnce(M, "\"ACME\"", "\"ACNE\""); },
         "Root signature validation failed."},
    };
    fs::path Original = Folder / "original.tdf";
    fs::copy_file(Container, Original);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::copy_file(Original, Container, fs::copy_options::overwrite_existing);
        EditManifest(C.Edit);
        EXPECT_EQ(DecryptWith(nullptr, "pw"), C.Message);
        EXPECT_FALSE(fs::exists(Output));
    }
}

TEST_F(CertificateContainer, SenderWithoutCertificateCannotBeVerified) {
    TOpenSSLCert KeyOnly(TestKey(TTestKeyKind::P256, 3), true, nullptr, "key.pem");
    Encrypt(Input, Container, {}, &KeyOnly, "pw");
    TVarnelManifest M = ManifestOf(Container);
    EXPECT_EQ(M.rootSignature.alg, "ES256");
    EXPECT_TRUE(M.rootSignature.x5c.empty());
    EXPECT_EQ(DecryptWith(nullptr, "pw"),
              "Root signature uses a certificate algorithm but no signing certificate is present.");
}
