/*
 * Tests the local trust rules of TOpenSSLCert objects in three groups: the single predicates
 * (validity window, CA, issuer, self-signed, key-usage bits), ValidateLocalTrust for the sender,
 * recipient and decryption roles, and ClassifySignerCertificate. Objects are built from test
 * identities whose OpenSSL key and certificate they share by reference. Most trust cases run in a
 * fresh TTrustScene: the case's factory may write CA files into the Certificates folder or point
 * the scene at another path, and the check then runs against Scene.Dir. Each trust test also
 * requires the exact message or reason, and an empty OpenSSL error queue afterwards.
 */
#include "crypto/LocalTrust.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "support/TestFolder.h"
#include "support/TestPki.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using TCertPtr = std::unique_ptr<TOpenSSLCert>;

TPkeyPtr SharedKey(EVP_PKEY* AKey) {
    // Takes an extra reference, so the identity and the returned pointer each hold one and the key
    // outlives whichever is released first.
    EVP_PKEY_up_ref(AKey);
    return TPkeyPtr(AKey);
}

TX509Ptr SharedCert(X509* ACert) {
    // The same extra reference as SharedKey, for the certificate.
    X509_up_ref(ACert);
    return TX509Ptr(ACert);
}

// The object the window would hold for an identity: with its private key, or
// with the certificate's public key only.
TCertPtr ObjectOf(const TTestIdentity& AIdentity, bool AWithPrivateKey = true) {
    // X509_get_pubkey already returns a new reference to the public key, so only the private-key
    // branch needs SharedKey.
    TPkeyPtr Key = AWithPrivateKey ? SharedKey(AIdentity.Key.get())
                                   : TPkeyPtr(X509_get_pubkey(AIdentity.Cert.get()));
    return std::make_unique<TOpenSSLCert>(std::move(Key), AWithPrivateKey,
                                          SharedCert(AIdentity.Cert.get()), "identity.pem");
}

TCertPtr KeyOnlyObject(TTestKeyKind AKind) {
    // A private key with no certificate at all; every predicate and check in this file must reject
    // it rather than fail on the missing certificate.
    return std::make_unique<TOpenSSLCert>(TestKey(AKind), true, nullptr, "identity.key");
}

TTestIdentity SelfSigned(TTestCertOptions AOptions, TTestKeyKind AKind = TTestKeyKind::P256) {
    // No issuer is passed, so MakeIdentity signs the certificate with its own key.
    return MakeIdentity(TestKey(AKind), AOptions);
}

// Shared by every root CA the cases build, so an impostor with another key still carries exactly
// the same subject name.
const TTestCertOptions RootCAOptions{
    .CommonName = "Trust Root CA", .IsCA = true, .KeyUsage = "keyCertSign,cRLSign"};

// ---------------------------------------------------------------- predicates

struct TValidityCase {
    const char* Name;
    // Offsets from the current time: -1h means one hour ago.
    std::chrono::seconds From;
    std::chrono::seconds Until;
    bool Expected;
};

// Lets the test output show the case name instead of the struct's raw contents.
void PrintTo(const TValidityCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TrustValidity : public ::testing::TestWithParam<TValidityCase> {};

TEST_P(TrustValidity, ComparesTheWindowWithTheClock) {
    const TValidityCase& Case = GetParam();
    TCertPtr Object = ObjectOf(SelfSigned({.ValidFrom = Case.From, .ValidUntil = Case.Until}));
    EXPECT_EQ(Object->IsCurrentlyValid(), Case.Expected);
}

// The JustStarted and JustEnded bounds are two seconds from now, not zero, so the expected answer
// does not flip if the clock ticks between building the certificate and checking it.
const TValidityCase ValidityCases[] = {
    {"Current", -1h, 24h, true},      {"Expired", -48h, -24h, false},
    {"NotYetValid", 24h, 48h, false}, {"JustStarted", -2s, 1h, true},
    {"JustEnded", -1h, -2s, false},
};

INSTANTIATE_TEST_SUITE_P(Windows, TrustValidity, ::testing::ValuesIn(ValidityCases), CaseName);

TEST(TrustValidity, FollowsTheSystemClock) {
    TCertPtr Object = ObjectOf(SelfSigned({.ValidFrom = -1h, .ValidUntil = 24h}));
    auto Now = NowUtc();
    // Freezes the clock 48 hours ahead, past the certificate's 24-hour end, so the same object
    // must now answer false.
    SetClockForTesting([Now] { return Now + 48h; });
    bool ValidLater = Object->IsCurrentlyValid();
    // The override is removed before any expectation, so the second check reads the real clock
    // again and a failure cannot leave the frozen clock in place for later tests.
    SetClockForTesting(nullptr);
    EXPECT_FALSE(ValidLater);
    EXPECT_TRUE(Object->IsCurrentlyValid());
}

TEST(TrustPredicates, ObjectWithoutCertificateAnswersFalse) {
    // Every predicate answers false for an object without a certificate, rather than throwing.
    TCertPtr Object = KeyOnlyObject(TTestKeyKind::P256);
    EXPECT_FALSE(Object->IsCurrentlyValid());
    EXPECT_FALSE(Object->IsCA());
    EXPECT_FALSE(Object->IsSelfSigned());
    EXPECT_FALSE(Object->AllowsKeyUsage(KeyUsageDigitalSignature));
}

struct TCACase {
    const char* Name;
    TTestCertOptions Options;
    // True: signed by a P-384 root CA; false: self-signed.
    bool IssuedByRoot;
    bool Expected;
};

void PrintTo(const TCACase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TrustIsCA : public ::testing::TestWithParam<TCACase> {};

TEST_P(TrustIsCA, FollowsOpenSSLsNotionOfACA) {
    const TCACase& Case = GetParam();
    // A fresh root for each case, used only when IssuedByRoot is set.
    TTestIdentity Root = SelfSigned(RootCAOptions, TTestKeyKind::P384);
    TTestIdentity Subject = MakeIdentity(TestKey(TTestKeyKind::P256), Case.Options,
                                         Case.IssuedByRoot ? &Root : nullptr);
    EXPECT_EQ(ObjectOf(Subject)->IsCA(), Case.Expected);
}

// A certificate counts as a CA with basicConstraints CA unless a key-usage extension lacks
// keyCertSign, with keyCertSign alone, or as a self-signed version 1 certificate; an issued
// version 1 certificate does not.
const TCACase CACases[] = {
    {"BasicConstraintsCA", {.IsCA = true}, false, true},
    {"BasicConstraintsCAWithCertSign", {.IsCA = true, .KeyUsage = "keyCertSign"}, true, true},
    {"BasicConstraintsCAWithoutCertSign",
     {.IsCA = true, .KeyUsage = "digitalSignature"},
     false,
     false},
    {"NoExtensions", {}, false, false},
    {"KeyUsageCertSignWithoutConstraints", {.KeyUsage = "keyCertSign"}, true, true},
    {"KeyUsageWithoutCertSign", {.KeyUsage = "digitalSignature,keyEncipherment"}, false, false},
    {"SelfSignedVersion1", {.Version1 = true}, false, true},
    {"IssuedVersion1", {.Version1 = true}, true, false},
};

INSTANTIATE_TEST_SUITE_P(Certificates, TrustIsCA, ::testing::ValuesIn(CACases), CaseName);

class TrustIssuer : public ::testing::Test {
protected:
    // Declared before Leaf, so it is already built when Leaf is signed with it.
    TTestIdentity Root = SelfSigned(RootCAOptions, TTestKeyKind::P384);
    TTestIdentity Leaf = MakeIdentity(TestKey(TTestKeyKind::P256), {.CommonName = "Leaf"}, &Root);
    TCertPtr LeafObject = ObjectOf(Leaf);
};

TEST_F(TrustIssuer, TheSigningCAIsTheIssuerWithOrWithoutItsPrivateKey) {
    EXPECT_TRUE(LeafObject->IsIssuedBy(ObjectOf(Root).get()));
    // The root's public key alone is enough to verify the leaf's signature, so IsIssuedBy does not
    // need the private key.
    EXPECT_TRUE(LeafObject->IsIssuedBy(ObjectOf(Root, false).get()));
    EXPECT_FALSE(LeafObject->IsSelfSigned());
    EXPECT_TRUE(ObjectOf(Root)->IsSelfSigned());
}

TEST_F(TrustIssuer, NameAndSignatureMustBothFit) {
    // Same name, other key: the name fits, the signature does not.
    TTestIdentity Impostor = MakeIdentity(TestKey(TTestKeyKind::P384, 1), RootCAOptions);
    EXPECT_FALSE(LeafObject->IsIssuedBy(ObjectOf(Impostor).get()));
    // Same key, other name: the signature fits, the name does not.
    TTestIdentity Renamed =
        MakeIdentity(TestKey(TTestKeyKind::P384), {.CommonName = "Renamed CA", .IsCA = true});
    EXPECT_FALSE(LeafObject->IsIssuedBy(ObjectOf(Renamed).get()));
}

TEST_F(TrustIssuer, MissingPartsAnswerFalse) {
    // Null, an empty object, a certificate without a key, and a subject without a certificate each
    // give false.
    EXPECT_FALSE(LeafObject->IsIssuedBy(nullptr));
    TOpenSSLCert Empty;
    EXPECT_FALSE(LeafObject->IsIssuedBy(&Empty));
    TOpenSSLCert CertificateWithoutKey(nullptr, false, SharedCert(Root.Cert.get()), "");
    EXPECT_FALSE(LeafObject->IsIssuedBy(&CertificateWithoutKey));
    EXPECT_FALSE(KeyOnlyObject(TTestKeyKind::P384)->IsIssuedBy(ObjectOf(Root).get()));
    // None of these refusals may leave an error on the OpenSSL queue, or later OpenSSL calls could
    // report it.
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

TEST(TrustSelfSigned, SubjectEqualToIssuerIsNotEnough) {
    TTestIdentity NameTwin = SelfSigned({.CommonName = "Twin"}, TTestKeyKind::P256);
    // Same subject and issuer name as NameTwin, but signed with a different key, so IsSelfSigned
    // must also verify the signature.
    TTestIdentity SignedByTwin =
        MakeIdentity(TestKey(TTestKeyKind::P256, 1), {.CommonName = "Twin"}, &NameTwin);
    EXPECT_FALSE(ObjectOf(SignedByTwin)->IsSelfSigned());
    EXPECT_TRUE(ObjectOf(NameTwin)->IsSelfSigned());
}

struct TUsageCase {
    const char* Name;
    const char* KeyUsage;
    // Bit index in the key-usage bit string; decipherOnly is bit 8.
    int Bit;
    bool Expected;
};

void PrintTo(const TUsageCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TrustKeyUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(TrustKeyUsage, ReadsTheKeyUsageBit) {
    const TUsageCase& Case = GetParam();
    TCertPtr Object = ObjectOf(SelfSigned({.KeyUsage = Case.KeyUsage}));
    EXPECT_EQ(Object->AllowsKeyUsage(Case.Bit), Case.Expected)
        << "\"" << Case.KeyUsage << "\" bit " << Case.Bit;
}

// An empty KeyUsage string means no extension, which allows every usage; once the extension is
// present, only its listed bits are allowed.
const TUsageCase UsageCases[] = {
    {"NoExtensionAllowsDigitalSignature", "", KeyUsageDigitalSignature, true},
    {"NoExtensionAllowsKeyEncipherment", "", KeyUsageKeyEncipherment, true},
    {"NoExtensionAllowsKeyAgreement", "", KeyUsageKeyAgreement, true},
    {"DigitalSignatureAllowsDigitalSignature", "digitalSignature", KeyUsageDigitalSignature, true},
    {"DigitalSignatureRefusesKeyEncipherment", "digitalSignature", KeyUsageKeyEncipherment, false},
    {"DigitalSignatureRefusesKeyAgreement", "digitalSignature", KeyUsageKeyAgreement, false},
    {"KeyEnciphermentRefusesDigitalSignature", "keyEncipherment", KeyUsageDigitalSignature, false},
    {"KeyEnciphermentAllowsKeyEncipherment", "keyEncipherment", KeyUsageKeyEncipherment, true},
    {"KeyAgreementAllowsKeyAgreement", "keyAgreement", KeyUsageKeyAgreement, true},
    {"KeyAgreementRefusesKeyEncipherment", "keyAgreement", KeyUsageKeyEncipherment, false},
    {"OtherBitsRefuseDigitalSignature", "nonRepudiation,dataEncipherment", KeyUsageDigitalSignature,
     false},
    {"ThreeBitsAllowKeyAgreement", "digitalSignature,keyEncipherment,keyAgreement",
     KeyUsageKeyAgreement, true},
    {"DecipherOnlyAllowsBit8", "keyAgreement,decipherOnly", 8, true},
    {"KeyAgreementRefusesBit8", "keyAgreement", 8, false},
};

INSTANTIATE_TEST_SUITE_P(Bits, TrustKeyUsage, ::testing::ValuesIn(UsageCases), CaseName);

// A certificate that repeats its key-usage extension is malformed; it must not
// pass as "no key usage, everything allowed".
TEST(TrustKeyUsage, RepeatedExtensionAllowsNothing) {
    // Starts from a well-formed certificate whose key usage is keyCertSign only.
    TTestIdentity Identity = SelfSigned({.KeyUsage = "keyCertSign"});
    X509_EXTENSION* Usage =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_key_usage, "critical,keyAgreement");
    ASSERT_NE(Usage, nullptr);
    ASSERT_EQ(X509_add_ext(Identity.Cert.get(), Usage, -1), 1);
    // X509_add_ext stores its own copy, so the local extension is freed here.
    X509_EXTENSION_free(Usage);
    // Re-signing keeps the signature valid, so the duplicated extension is the certificate's only
    // defect.
    ASSERT_GT(X509_sign(Identity.Cert.get(), Identity.Key.get(), EVP_sha256()), 0);

    TCertPtr Object = ObjectOf(Identity);
    EXPECT_FALSE(Object->AllowsKeyUsage(KeyUsageKeyAgreement));
    EXPECT_FALSE(Object->AllowsKeyUsage(KeyUsageDigitalSignature));
    // Self-signed, so no folder is needed; the throw comes from the key-usage test for the
    // recipient role.
    EXPECT_THROW(Object->ValidateLocalTrust("", TrustRoleRecipient, false), EVarnelError);
}

// ---------------------------------------------------------------- the check

// A program folder with its "Certificates" folder, a root CA and an
// intermediate CA; the cases decide which of them the folder holds.
struct TTrustScene {
    TTestFolder Root;
    // Root is declared before Dir, so it is already constructed when this initializer runs.
    std::filesystem::path Dir = Root / "Certificates";
    TTestIdentity RootCA = SelfSigned(RootCAOptions, TTestKeyKind::P384);
    // Index 2 gives the intermediate a P-384 key other than the root's; it is signed by RootCA,
    // which is declared and built first.
    TTestIdentity IntermediateCA = MakeIdentity(
        TestKey(TTestKeyKind::P384, 2),
        {.CommonName = "Trust Intermediate CA", .IsCA = true, .KeyUsage = "keyCertSign"}, &RootCA);

    // Only the folder exists at first; each case decides which certificates it holds.
    TTrustScene() { std::filesystem::create_directory(Dir); }

    void Place(const std::string& AName, const std::string& AText) const {
        WriteFileText(Dir / AName, AText);
    }
    void PlaceCert(const std::string& AName, const TTestIdentity& AIdentity) const {
        Place(AName, CertToPem(AIdentity.Cert.get()));
    }
    // An end-entity certificate issued by the root CA.
    TCertPtr Issued(TTestCertOptions AOptions = {}, TTestKeyKind AKind = TTestKeyKind::P256,
                    const TTestIdentity* AIssuer = nullptr) const {
        // Without AIssuer, the root CA signs; the result keeps its private key.
        return ObjectOf(MakeIdentity(TestKey(AKind), AOptions, AIssuer ? AIssuer : &RootCA));
    }
};

struct TTrustCase {
    const char* Name;
    // Runs inside the fresh scene before the check, so folder changes made here apply to that call
    // only.
    TCertPtr (*Subject)(TTrustScene&); // may also fill or move the folder
    const char* Role;
    bool RequirePrivateKey;
    // The expected message is Role followed by this text.
    const char* Failure; // the text after the role; null when trusted
};

void PrintTo(const TTrustCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TrustCheck : public ::testing::TestWithParam<TTrustCase> {};

TEST_P(TrustCheck, TrustsOrFailsWithTheRoleAndReason) {
    const TTrustCase& Case = GetParam();
    TTrustScene Scene;
    TCertPtr Subject = Case.Subject(Scene);
    // Taken before the check, so the test can prove the check changes nothing.
    std::string CertificateID = Subject->GetCertificateID();
    // An empty string stands for no exception, which is what the trusted cases expect.
    const std::string Failure = ThrownMessage([&] {
        Subject->ValidateLocalTrust(Scene.Dir.string(), Case.Role, Case.RequirePrivateKey);
    });
    EXPECT_EQ(Failure, Case.Failure ? std::string(Case.Role) + Case.Failure : "");
    EXPECT_EQ(Subject->GetCertificateID(), CertificateID); // the check changes nothing
    EXPECT_EQ(ERR_peek_error(), 0UL);                      // and leaves nothing queued
}

// Each text follows the role name in the thrown message.
const char* const NoCertificate = ": no X.509 certificate is loaded.";
const char* const NoPrivateKey = ": the selected identity does not contain a private key.";
const char* const NotValid = ": certificate is not currently valid.";
const char* const IsCAMessage =
    ": CA certificates cannot be used as sender or recipient identities.";
const char* const NoSignatures = ": certificate key usage does not allow digital signatures.";
const char* const NoEncipherment = ": RSA certificate key usage does not allow key encipherment.";
const char* const NoAgreement = ": ECC certificate key usage does not allow key agreement.";
const char* const NoFolder = ": local certificate directory was not found.";
const char* const NoIssuer =
    ": issuer certificate was not found as a valid local CA in the Certificates folder.";

const char* const Recipient = TrustRoleRecipient;
const char* const Sender = TrustRoleSender;
const char* const Decryption = TrustRoleDecryption;

void RemoveFolder(TTrustScene& AScene) {
    // Points the check at a path that is never created; the real folder stays in place.
    AScene.Dir = AScene.Root / "absent";
}

const TTrustCase TrustCases[] = {
    // What the object holds, in the order of the tests.
    {"KeyOnlyObject", [](TTrustScene&) { return KeyOnlyObject(TTestKeyKind::P256); }, Sender, true,
     NoCertificate},
    {"KeyOnlyRecipient", [](TTrustScene&) { return KeyOnlyObject(TTestKeyKind::RSA2048); },
     Recipient, false, NoCertificate},
    {"SenderWithoutPrivateKeyBeforeValidity",
     [](TTrustScene&) {
         // Expired too, yet the failure is the missing private key, so that test runs before the
         // validity test.
         return ObjectOf(SelfSigned({.ValidFrom = -48h, .ValidUntil = -24h}), false);
     },
     Sender, true, NoPrivateKey},
    {"DecryptionWithoutPrivateKey", [](TTrustScene&) { return ObjectOf(SelfSigned({}), false); },
     Decryption, true, NoPrivateKey},
    {"RecipientNeedsNoPrivateKey", [](TTrustScene&) { return ObjectOf(SelfSigned({}), false); },
     Recipient, false, nullptr},
    {"Expired",
     [](TTrustScene&) { return ObjectOf(SelfSigned({.ValidFrom = -48h, .ValidUntil = -24h})); },
     Sender, true, NotValid},
    {"NotYetValid",
     [](TTrustScene&) { return ObjectOf(SelfSigned({.ValidFrom = 24h, .ValidUntil = 48h})); },
     Decryption, true, NotValid},
    // A CA fails every role before any key-usage or folder test.
    {"CAAsRecipient",
     [](TTrustScene& S) {
         // With no folder the check would otherwise fail on the folder, so the CA message proves
         // the CA test comes first.
         RemoveFolder(S);
         return ObjectOf(S.RootCA);
     },
     Recipient, false, IsCAMessage},
    {"CAAsSender",
     [](TTrustScene& S) {
         RemoveFolder(S);
         return ObjectOf(S.RootCA);
     },
     Sender, true, IsCAMessage},
    {"IntermediateCAAsDecryption", [](TTrustScene& S) { return ObjectOf(S.IntermediateCA); },
     Decryption, true, IsCAMessage},
    // Key usage by role and key family.
    {"SenderWithoutDigitalSignature",
     [](TTrustScene&) { return ObjectOf(SelfSigned({.KeyUsage = "keyAgreement"})); }, Sender, true,
     NoSignatures},
    {"RoleTextIsMatchedIgnoringCase",
     [](TTrustScene&) { return ObjectOf(SelfSigned({.KeyUsage = "keyAgreement"})); },
     "Backup SENDER identity", true, NoSignatures},
    {"RsaSenderWithDigitalSignatureOnly",
     [](TTrustScene&) {
         // An RSA sender needs only digitalSignature.
         return ObjectOf(SelfSigned({.KeyUsage = "digitalSignature"}, TTestKeyKind::RSA2048));
     },
     Sender, true, nullptr},
    {"RsaRecipientWithDigitalSignatureOnly",
     [](TTrustScene&) {
         // An RSA recipient needs keyEncipherment, so digitalSignature alone fails.
         return ObjectOf(SelfSigned({.KeyUsage = "digitalSignature"}, TTestKeyKind::RSA2048));
     },
     Recipient, false, NoEncipherment},
    {"RsaDecryptionWithKeyAgreementOnly",
     [](TTrustScene&) {
         // RSA decryption also needs keyEncipherment; keyAgreement does not count for RSA.
         return ObjectOf(SelfSigned({.KeyUsage = "keyAgreement"}, TTestKeyKind::RSA2048));
     },
     Decryption, true, NoEncipherment},
    {"RsaRecipientWithKeyEncipherment",
     [](TTrustScene&) {
         // keyEncipherment is enough for an RSA recipient.
         return ObjectOf(SelfSigned({.KeyUsage = "keyEncipherment"}, TTestKeyKind::RSA2048));
     },
     Recipient, false, nullptr},
    {"EcRecipientWithKeyEnciphermentOnly",
     [](TTrustScene&) { return ObjectOf(SelfSigned({.KeyUsage = "keyEncipherment"})); }, Recipient,
     false, NoAgreement},
    {"EcDecryptionWithDigitalSignatureOnly",
     [](TTrustScene&) {
         // A P-521 key counts as ECC like P-256, so decryption needs keyAgreement.
         return ObjectOf(SelfSigned({.KeyUsage = "digitalSignature"}, TTestKeyKind::P521));
     },
     Decryption, true, NoAgreement},
    {"EcRecipientWithKeyAgreement",
     [](TTrustScene&) { return ObjectOf(SelfSigned({.KeyUsage = "keyAgreement"})); }, Recipient,
     false, nullptr},
    {"OtherKeyFamilyIsNotTestedForRecipients",
     [](TTrustScene&) {
         // Ed25519 is neither RSA nor ECC, so no recipient key-usage test applies and it is
         // trusted.
         return ObjectOf(SelfSigned({.KeyUsage = "digitalSignature"}, TTestKeyKind::Ed25519));
     },
     Recipient, false, nullptr},
    {"NoKeyUsageServesAsSender", [](TTrustScene&) { return ObjectOf(SelfSigned({})); }, Sender,
     true, nullptr},
    {"NoKeyUsageServesAsRsaRecipient",
     [](TTrustScene&) { return ObjectOf(SelfSigned({}, TTestKeyKind::RSA2048)); }, Recipient, false,
     nullptr},
    {"NoKeyUsageServesForDecryption", [](TTrustScene&) { return ObjectOf(SelfSigned({})); },
     Decryption, true, nullptr},
    // Self-signed certificates need no folder; issued ones need their CA in it.
    {"SelfSignedWithoutFolder",
     [](TTrustScene& S) {
         // A self-signed certificate is its own issuer, so the missing folder is never looked at.
         RemoveFolder(S);
         return ObjectOf(SelfSigned({.KeyUsage = "digitalSignature"}));
     },
     Sender, true, nullptr},
    {"IssuedWithoutFolder",
     [](TTrustScene& S) {
         RemoveFolder(S);
         // Signed by the root, so the folder is needed and its absence is the failure.
         return S.Issued();
     },
     Sender, true, NoFolder},
    {"FolderPathIsAFile",
     [](TTrustScene& S) {
         S.Place("not-a-folder", "");
         // A regular file at the folder path is treated like a missing folder.
         S.Dir = S.Dir / "not-a-folder";
         return S.Issued();
     },
     Recipient, false, NoFolder},
    {"CAInFolderAsCrt",
     [](TTrustScene& S) {
         S.PlaceCert("root.crt", S.RootCA);
         // The subject is trusted once its issuing root sits in the folder as a .crt file.
         return S.Issued();
     },
     Sender, true, nullptr},
    {"CAInFolderAsPem",
     [](TTrustScene& S) {
         S.PlaceCert("root.pem", S.RootCA);
         // A .pem file is read as well; an RSA subject is used here for the recipient role.
         return S.Issued({}, TTestKeyKind::RSA2048);
     },
     Recipient, false, nullptr},
    {"CAInFolderAsUpperCaseCer",
     [](TTrustScene& S) {
         // The file extension is matched ignoring case.
         S.PlaceCert("ROOT.CER", S.RootCA);
         return S.Issued();
     },
     Decryption, true, nullptr},
    {"CAPemWithItsEncryptedKey",
     [](TTrustScene& S) {
         // The encrypted key comes first in the file, yet the certificate after it is still found
         // without the password.
         S.Place("root.pem",
                 KeyToPem(S.RootCA.Key.get(), "ca secret") + CertToPem(S.RootCA.Cert.get()));
         return S.Issued();
     },
     Sender, true, nullptr},
    {"CAWithOtherExtensionIsIgnored",
     [](TTrustScene& S) {
         // A PEM certificate under .txt is not read, and neither is a DER file under .der, so
         // nothing vouches for the subject.
         S.PlaceCert("root.txt", S.RootCA);
         WriteFileBytes(S.Dir / "root.der", CertToDer(S.RootCA.Cert.get()));
         return S.Issued();
     },
     Sender, true, NoIssuer},
    {"CAInSubfolderIsIgnored",
     [](TTrustScene& S) {
         std::filesystem::create_directory(S.Dir / "nested");
         // Only the folder itself is searched, not its subfolders.
         S.PlaceCert("nested/root.crt", S.RootCA);
         return S.Issued();
     },
     Sender, true, NoIssuer},
    {"EmptyFolder", [](TTrustScene& S) { return S.Issued(); }, Recipient, false, NoIssuer},
    {"ExpiredCA",
     [](TTrustScene& S) {
         TTestCertOptions Expired = RootCAOptions;
         Expired.ValidFrom = -48h;
         Expired.ValidUntil = -24h;
         // Same key and name as the scene's root but already expired; the subject is signed by
         // this one, so only the CA's validity is at fault.
         TTestIdentity Old = MakeIdentity(TestKey(TTestKeyKind::P384), Expired);
         S.PlaceCert("root.crt", Old);
         return S.Issued({}, TTestKeyKind::P256, &Old);
     },
     Sender, true, NoIssuer},
    {"NotYetValidCA",
     [](TTrustScene& S) {
         TTestCertOptions Future = RootCAOptions;
         Future.ValidFrom = 24h;
         Future.ValidUntil = 48h;
         // The same idea with a CA window that has not started yet.
         TTestIdentity Early = MakeIdentity(TestKey(TTestKeyKind::P384), Future);
         S.PlaceCert("root.crt", Early);
         return S.Issued({}, TTestKeyKind::P256, &Early);
     },
     Recipient, false, NoIssuer},
    {"IssuerThatIsNoCA",
     [](TTrustScene& S) {
         TTestCertOptions NotCA = RootCAOptions;
         // Same name and key as a root, but neither basicConstraints CA nor keyCertSign, so it
         // cannot vouch as a CA.
         NotCA.IsCA = false;
         NotCA.KeyUsage = "digitalSignature";
         TTestIdentity Plain = MakeIdentity(TestKey(TTestKeyKind::P384), NotCA);
         S.PlaceCert("root.crt", Plain);
         return S.Issued({}, TTestKeyKind::P256, &Plain);
     },
     Sender, true, NoIssuer},
    {"CAWithSameNameButOtherKey",
     [](TTrustScene& S) {
         // Name matches the subject's issuer, but the key cannot verify its signature.
         S.PlaceCert("root.crt", MakeIdentity(TestKey(TTestKeyKind::P384, 1), RootCAOptions));
         return S.Issued();
     },
     Sender, true, NoIssuer},
    {"IntermediateCAIsEnough",
     [](TTrustScene& S) {
         S.PlaceCert("intermediate.crt", S.IntermediateCA);
         // The intermediate alone vouches; no path up to the root is required.
         return S.Issued({}, TTestKeyKind::P256, &S.IntermediateCA);
     },
     Decryption, true, nullptr},
    {"RootCADoesNotVouchForTheIntermediatesCertificates",
     [](TTrustScene& S) {
         S.PlaceCert("root.crt", S.RootCA);
         // Only the direct issuer counts: the root in the folder does not vouch for a certificate
         // the intermediate signed.
         return S.Issued({}, TTestKeyKind::P256, &S.IntermediateCA);
     },
     Recipient, false, NoIssuer},
    {"KeyFilesAndTheCertificateItself",
     [](TTrustScene& S) {
         // The leaf's own certificate and key files in the folder do not help an issued
         // certificate; only its issuer would.
         TTestIdentity Leaf = MakeIdentity(TestKey(TTestKeyKind::P256), {}, &S.RootCA);
         S.Place("leaf.key", KeyToPem(Leaf.Key.get()));
         S.Place("leaf.crt", CertToPem(Leaf.Cert.get()));
         S.Place("root.key", KeyToPem(S.RootCA.Key.get(), "ca secret"));
         return ObjectOf(Leaf);
     },
     Sender, true, NoIssuer},
    {"UnloadableFilesAreSkipped",
     [](TTrustScene& S) {
         // Letter prefixes put the valid root last in name order, after a garbage file, two
         // key-only files and a DER body under .cer, none of which stops the scan.
         S.Place("a-garbage.crt", "not a certificate");
         S.Place("b-encrypted-key.pem", KeyToPem(S.RootCA.Key.get(), "ca secret"));
         S.Place("c-plain-key.pem", KeyToPem(S.RootCA.Key.get()));
         WriteFileBytes(S.Dir / "d-der.cer", CertToDer(S.RootCA.Cert.get()));
         S.PlaceCert("z-root.crt", S.RootCA);
         return S.Issued();
     },
     Sender, true, nullptr},
    {"AnyQualifyingFileIsEnough",
     [](TTrustScene& S) {
         TTestCertOptions Expired = RootCAOptions;
         Expired.ValidUntil = -1h;
         Expired.ValidFrom = -2h;
         // An expired copy of the root sits before the valid one; one file that qualifies is
         // enough.
         S.PlaceCert("a-expired-root.crt", MakeIdentity(TestKey(TTestKeyKind::P384), Expired));
         S.PlaceCert("b-root.crt", S.RootCA);
         return S.Issued();
     },
     Recipient, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Roles, TrustCheck, ::testing::ValuesIn(TrustCases), CaseName);

// The folder is read at each call: a CA added later counts at the next check.
TEST(TrustCheck, ReadsTheFolderAtEachCall) {
    TTrustScene Scene;
    TCertPtr Subject = Scene.Issued();
    // No CA yet, so the first check must fail.
    EXPECT_THROW(Subject->ValidateLocalTrust(Scene.Dir.string(), Sender, true), EVarnelError);
    Scene.PlaceCert("root.crt", Scene.RootCA);
    // The same object passes once the root appears, so the result is not cached from the first
    // call.
    EXPECT_NO_THROW(Subject->ValidateLocalTrust(Scene.Dir.string(), Sender, true));
    std::filesystem::remove(Scene.Dir / "root.crt");
    // And fails again once the file is gone.
    EXPECT_THROW(Subject->ValidateLocalTrust(Scene.Dir.string(), Sender, true), EVarnelError);
}

// ---------------------------------------------------------------- signers

// A signer is vouched for by its own certificate or its issuing CA in the
// folder, and only while it is valid and may sign; being self-signed is no
// longer enough.
struct TSignerCase {
    const char* Name;
    TCertPtr (*Signer)(TTrustScene&); // may also fill or remove the folder
    // The expected reason text; trusted results carry an empty reason.
    const char* Reason;               // null when trusted
};

void PrintTo(const TSignerCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class SignerTrust : public ::testing::TestWithParam<TSignerCase> {};

TEST_P(SignerTrust, TrustsOrNamesTheReason) {
    const TSignerCase& Case = GetParam();
    TTrustScene Scene;
    TCertPtr Signer = Case.Signer(Scene);
    // Returns a verdict and a reason instead of throwing, unlike ValidateLocalTrust.
    const TSignerTrust Trust = ClassifySignerCertificate(*Signer, Scene.Dir.string());
    EXPECT_EQ(Trust.Trusted, Case.Reason == nullptr);
    EXPECT_EQ(Trust.Reason, Case.Reason ? Case.Reason : "");
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

// Reason for a signer with neither its certificate nor its issuer in the folder.
const char* const NotInFolder = "not in the trust folder";
const char* const IssuerNotInFolder = "issuer not in the trust folder";

// A self-signed signer whose certificate is in the folder as "signer.crt".
TCertPtr PlacedSelfSigned(TTrustScene& AScene, const TTestCertOptions& AOptions) {
    // Only the certificate goes to the folder; the returned object has no private key, so the
    // signer is judged by its certificate alone.
    TTestIdentity Signer = SelfSigned(AOptions);
    AScene.PlaceCert("signer.crt", Signer);
    return ObjectOf(Signer, false);
}

const TSignerCase SignerCases[] = {
    {"OwnCertificateInFolder", [](TTrustScene& S) { return PlacedSelfSigned(S, {}); }, nullptr},
    {"OwnCertificateAsCerWithItsKeyFileBeside",
     [](TTrustScene& S) {
         TTestIdentity Signer = SelfSigned({});
         // A key file beside the certificate does not stop the .cer file from counting.
         S.Place("signer.cer", CertToPem(Signer.Cert.get()));
         S.Place("signer.key", KeyToPem(Signer.Key.get()));
         return ObjectOf(Signer, false);
     },
     nullptr},
    {"OwnCertificateInsideAnIdentityFile",
     [](TTrustScene& S) {
         TTestIdentity Signer = SelfSigned({});
         // A PEM file holding both certificate and key also counts as the signer's own
         // certificate.
         S.Place("signer.pem", CertToPem(Signer.Cert.get()) + KeyToPem(Signer.Key.get()));
         return ObjectOf(Signer, false);
     },
     nullptr},
    {"SelfSignedOutsider", [](TTrustScene&) { return ObjectOf(SelfSigned({}), false); },
     NotInFolder},
    {"OutsiderWithTheNameAndKeyOfAFolderCertificate",
     [](TTrustScene& S) {
         // Another certificate for the same key and name is not the one in the folder.
         PlacedSelfSigned(S, {.CommonName = "Alice"});
         // Uses the same default P-256 key and name as the placed certificate, yet is a different
         // certificate, so it is not in the folder.
         return ObjectOf(SelfSigned({.CommonName = "Alice"}), false);
     },
     NotInFolder},
    {"MissingFolder",
     [](TTrustScene& S) {
         // A missing folder gives the ordinary not-in-folder reason, not an error.
         std::filesystem::remove_all(S.Dir);
         return ObjectOf(SelfSigned({}), false);
     },
     NotInFolder},
    {"IssuedByCAInFolder",
     [](TTrustScene& S) {
         S.PlaceCert("root.crt", S.RootCA);
         // A CA-issued signer needs digitalSignature, or no key-usage extension at all.
         return S.Issued({.KeyUsage = "digitalSignature"});
     },
     nullptr},
    {"IssuedByIntermediateCAInFolder",
     [](TTrustScene& S) {
         S.PlaceCert("intermediate.crt", S.IntermediateCA);
         // As in the trust check, the intermediate in the folder is enough.
         return S.Issued({}, TTestKeyKind::P256, &S.IntermediateCA);
     },
     nullptr},
    {"IssuedByCANotInFolder", [](TTrustScene& S) { return S.Issued(); }, IssuerNotInFolder},
    {"IssuedByExpiredCA",
     [](TTrustScene& S) {
         TTestCertOptions Expired = RootCAOptions;
         Expired.ValidFrom = -48h;
         Expired.ValidUntil = -24h;
         // Only the CA is expired; the signer's own window is current, yet its issuer no longer
         // counts as in the folder.
         TTestIdentity Old = MakeIdentity(TestKey(TTestKeyKind::P384), Expired);
         S.PlaceCert("root.crt", Old);
         return S.Issued({}, TTestKeyKind::P256, &Old);
     },
     IssuerNotInFolder},
    {"ExpiredInFolder",
     [](TTrustScene& S) { return PlacedSelfSigned(S, {.ValidFrom = -48h, .ValidUntil = -24h}); },
     "expired"},
    {"ExpiredIssuedByCAInFolder",
     [](TTrustScene& S) {
         S.PlaceCert("root.crt", S.RootCA);
         // The CA qualifies, so the signer's own expiry is reported.
         return S.Issued({.ValidFrom = -48h, .ValidUntil = -24h});
     },
     "expired"},
    {"NotYetValidInFolder",
     [](TTrustScene& S) { return PlacedSelfSigned(S, {.ValidFrom = 24h, .ValidUntil = 48h}); },
     "not yet valid"},
    {"KeyUsageWithoutSignatures",
     [](TTrustScene& S) {
         S.PlaceCert("root.crt", S.RootCA);
         // The signer is found through its CA, then refused for its key usage.
         return S.Issued({.KeyUsage = "keyAgreement"});
     },
     "key usage does not allow digital signatures"},
    // Trust says nothing before the folder has spoken: an outsider's
    // certificate is first of all not in it.
    {"ExpiredOutsider",
     [](TTrustScene&) {
         // Expired as well, but the folder test runs first, so the reason is not in the folder.
         return ObjectOf(SelfSigned({.ValidFrom = -48h, .ValidUntil = -24h}), false);
     },
     NotInFolder},
};

INSTANTIATE_TEST_SUITE_P(Folders, SignerTrust, ::testing::ValuesIn(SignerCases), CaseName);

TEST(SignerTrust, ObjectWithoutCertificateIsNotTrusted) {
    TTrustScene Scene;
    const TSignerTrust Trust =
        ClassifySignerCertificate(*KeyOnlyObject(TTestKeyKind::P256), Scene.Dir.string());
    EXPECT_FALSE(Trust.Trusted);
    EXPECT_FALSE(Trust.Reason.empty());
}

} // namespace
