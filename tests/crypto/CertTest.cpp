/*
 * Tests TOpenSSLCert, which holds an OpenSSL key, a has-private flag, an optional X509 certificate
 * and a source path. The tests cover the key properties reported for each key family, sign and
 * verify round trips, the kid as uppercase hex SHA-256 of the certificate DER, display names and
 * recipient labels, Base64 import and export, and merging a key and a certificate from PEM files.
 * A merge is refused when the key and certificate do not match. The helpers build objects straight
 * through the four-argument constructor, while the remaining tests start from a
 * default-constructed object and load into it.
 */
#include "crypto/Base64.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/Error.h"
#include "support/OpenSSLCommand.h"
#include "support/TestFolder.h"
#include "support/TestPki.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>

namespace {

// An object holding AKey (with its private half) and, optionally, ACert.
std::unique_ptr<TOpenSSLCert> MakeCert(TPkeyPtr AKey, TX509Ptr ACert = nullptr,
                                       const std::string& ASource = "", bool AHasPrivate = true) {
    // Constructor order is key, has-private flag, certificate, source path.
    return std::make_unique<TOpenSSLCert>(std::move(AKey), AHasPrivate, std::move(ACert), ASource);
}

// Moves both halves of a test identity into one object that holds the private key and its
// certificate.
std::unique_ptr<TOpenSSLCert> MakeCert(TTestIdentity AIdentity, bool AHasPrivate = true) {
    return MakeCert(std::move(AIdentity.Key), std::move(AIdentity.Cert), "", AHasPrivate);
}

// A public-only object, as a recipient certificate read from a file is.
std::unique_ptr<TOpenSSLCert> PublicOnly(X509* ACert) {
    // X509_dup gives the object a certificate of its own, and X509_get_pubkey takes a separate
    // reference to that copy's public key, so no private half is ever present.
    TX509Ptr Copy(X509_dup(ACert));
    TPkeyPtr Public(X509_get_pubkey(Copy.get()));
    return MakeCert(std::move(Public), std::move(Copy), "", false);
}

// ---------------------------------------------------------------- key families

struct TKeyCase {
    const char* Name;
    // Called once per test, so RsaPssKey generates a new key on each call.
    std::function<TPkeyPtr()> Key;
    TKeyFamily Family;
    int Bits;
    const char* Curve;
    TSigAlgorithm Alg;
    const char* AlgText;
    int DigestNid;
    // Expected raw signature part length in bytes: the field size for EC keys, e.g. P-521 gives
    // (521 + 7) / 8 = 66, and the modulus size for RSA, e.g. 2048 / 8 = 256.
    int PartLength;
    const char* Summary;
};

void PrintTo(const TKeyCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Generates a new 2048-bit key of the RSA-PSS type through the EVP keygen steps, and throws
// std::runtime_error if any step fails.
TPkeyPtr RsaPssKey() {
    TPkeyCtxPtr Ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr));
    EVP_PKEY* Key = nullptr;
    if (!Ctx || EVP_PKEY_keygen_init(Ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(Ctx.get(), 2048) <= 0 ||
        EVP_PKEY_keygen(Ctx.get(), &Key) <= 0)
        throw std::runtime_error("RSA-PSS key generation failed");
    return TPkeyPtr(Key);
}

// RSA picks its algorithm by size (2048 gives RS256, 3072 gives RS384, 4096 gives RS512).
// Secp256k1 stays in the EC family with no algorithm. Ed25519 and RSA-PSS report ctUnknown and a
// summary of "Unknown-" followed by their bit count.
const TKeyCase KeyCases[] = {
    {"P256", [] { return TestKey(TTestKeyKind::P256); }, TKeyFamily::ctECC, 256, "P-256",
     TSigAlgorithm::saES256, "ES256", NID_sha256, 32, "P-256"},
    {"P384", [] { return TestKey(TTestKeyKind::P384); }, TKeyFamily::ctECC, 384, "P-384",
     TSigAlgorithm::saES384, "ES384", NID_sha384, 48, "P-384"},
    {"P521", [] { return TestKey(TTestKeyKind::P521); }, TKeyFamily::ctECC, 521, "P-521",
     TSigAlgorithm::saES512, "ES512", NID_sha512, 66, "P-521"},
    {"Secp256k1", [] { return TestKey(TTestKeyKind::Secp256k1); }, TKeyFamily::ctECC, 256,
     "secp256k1", TSigAlgorithm::saUnknown, "UNKNOWN", NID_sha256, 32, "secp256k1"},
    {"RSA2048", [] { return TestKey(TTestKeyKind::RSA2048); }, TKeyFamily::ctRSA, 2048, "",
     TSigAlgorithm::saRS256, "RS256", NID_sha256, 256, "RSA-2048"},
    {"RSA3072", [] { return TestKey(TTestKeyKind::RSA3072); }, TKeyFamily::ctRSA, 3072, "",
     TSigAlgorithm::saRS384, "RS384", NID_sha384, 384, "RSA-3072"},
    {"RSA4096", [] { return TestKey(TTestKeyKind::RSA4096); }, TKeyFamily::ctRSA, 4096, "",
     TSigAlgorithm::saRS512, "RS512", NID_sha512, 512, "RSA-4096"},
    {"Ed25519", [] { return TestKey(TTestKeyKind::Ed25519); }, TKeyFamily::ctUnknown, 256, "",
     TSigAlgorithm::saUnknown, "UNKNOWN", NID_sha256, 32, "Unknown-256"},
    {"RsaPss", RsaPssKey, TKeyFamily::ctUnknown, 2048, "", TSigAlgorithm::saUnknown, "UNKNOWN",
     NID_sha256, 256, "Unknown-2048"},
};

// The cases before Ed25519 and RSA-PSS sign with the key's own digest.
constexpr std::ptrdiff_t SigningKeyCases = 7;

class CertKeyProperties : public testing::TestWithParam<TKeyCase> {};

TEST_P(CertKeyProperties, FollowTheKey) {
    const TKeyCase& C = GetParam();
    // A key-only object with the private flag set; no certificate is needed for any of these
    // properties.
    auto Cert = MakeCert(C.Key());
    EXPECT_EQ(Cert->KeyType(), C.Family);
    EXPECT_EQ(Cert->Bits(), C.Bits);
    EXPECT_EQ(Cert->GetCurveName(), C.Curve);
    EXPECT_EQ(Cert->GetSigAlg(), C.Alg);
    // The text form of saUnknown must be "UNKNOWN".
    EXPECT_EQ(SigAlgorithmToString(Cert->GetSigAlg()), C.AlgText);
    EXPECT_EQ(EVP_MD_get_type(Cert->GetMessageDigest()), C.DigestNid);
    EXPECT_EQ(Cert->GetRawSignaturePartLength(), C.PartLength);
    EXPECT_EQ(Cert->GetKeySummary(), C.Summary);
    EXPECT_TRUE(Cert->HasPrivateKey());
}

INSTANTIATE_TEST_SUITE_P(Keys, CertKeyProperties, testing::ValuesIn(KeyCases), CaseName);

// Signing with every family that has an algorithm; the signature verifies
// only over the signed bytes and only with the signer's key.
class CertSignVerify : public testing::TestWithParam<TKeyCase> {};

TEST_P(CertSignVerify, RoundTripAndTamper) {
    // MakeIdentity adds a certificate so that the verifier can be built from the certificate's
    // public key alone.
    auto Signer = MakeCert(MakeIdentity(GetParam().Key()));
    auto Verifier = PublicOnly(Signer->X509Cert());
    const TBytes Data = BytesOf("{\"a\":1}");
    TBytes Signature = Signer->SignData(Data);
    ASSERT_FALSE(Signature.empty());
    EXPECT_TRUE(Verifier->VerifyData(Data, Signature));
    // Changing one character of the data must make verification fail.
    EXPECT_FALSE(Verifier->VerifyData(BytesOf("{\"a\":2}"), Signature));
    // Flipping the lowest bit of the last signature byte must also make verification fail.
    Signature.back() ^= 0x01;
    EXPECT_FALSE(Verifier->VerifyData(Data, Signature));
}

// Takes the first seven entries, which include Secp256k1: it reports no algorithm but still signs
// with its SHA-256 digest.
INSTANTIATE_TEST_SUITE_P(Keys, CertSignVerify,
                         testing::ValuesIn(std::begin(KeyCases),
                                           std::begin(KeyCases) + SigningKeyCases),
                         CaseName);

TEST(CertSign, NeedsPrivateKeyAndSignature) {
    auto Public = PublicOnly(MakeIdentity(TestKey(TTestKeyKind::P256)).Cert.get());
    // Signing without the private half throws at once.
    EXPECT_THAT([&] { Public->SignData(BytesOf("x")); },
                ThrowsMessage<EVarnelError>("Private key required."));
    // Verification reports false for an empty signature and for an object with no key at all,
    // instead of throwing.
    EXPECT_FALSE(Public->VerifyData(BytesOf("x"), TBytes()));
    TOpenSSLCert Empty;
    EXPECT_FALSE(Empty.VerifyData(BytesOf("x"), BytesOf("sig")));
}

TEST(CertSign, OpenSSLFailureIsReportedWithStepName) {
    // Ed25519 signs without a separate digest, so asking for one fails.
    auto Cert = MakeCert(TestKey(TTestKeyKind::Ed25519));
    // The message begins with the failing step's name, followed by the OpenSSL error text.
    EXPECT_THAT([&] { Cert->SignData(BytesOf("x")); },
                ThrowsMessage<EVarnelError>(testing::StartsWith("SignInit. OpenSSL: ")));
}

TEST(CertSign, RsaBelow3072BitsSignsWithRS256) {
    // A 3071-bit key tests the boundary; the two range checks confirm that the generated key
    // really lies just below 3072 bits.
    auto Cert = MakeCert(TestRsaKey(3071));
    EXPECT_LT(Cert->Bits(), 3072);
    EXPECT_GT(Cert->Bits(), 3000);
    EXPECT_EQ(Cert->GetSigAlg(), TSigAlgorithm::saRS256);
}

// A default-constructed object holds nothing, and every query returns a neutral value rather than
// failing.
TEST(CertEmpty, HasNoKeyProperties) {
    TOpenSSLCert Empty;
    EXPECT_EQ(Empty.KeyType(), TKeyFamily::ctUnknown);
    EXPECT_EQ(Empty.Bits(), 0);
    EXPECT_EQ(Empty.GetSigAlg(), TSigAlgorithm::saUnknown);
    EXPECT_FALSE(Empty.HasCertificate());
    EXPECT_EQ(Empty.GetCertificateBase64(), "");
    EXPECT_EQ(Empty.GetCurveName(), "");
}

// ---------------------------------------------------------------- kid

TEST(CertId, IsSha256OfDerAsOpenSSLComputesIt) {
    TTestFolder Folder;
    TTestIdentity Identity = MakeIdentity(TestKey(TTestKeyKind::P256));
    WriteFileText(Folder / "cert.pem", CertToPem(Identity.Cert.get()));
    // The openssl command converts the PEM certificate to DER, and dgst -r then prints the hex
    // digest before the file name. Its first 64 characters are the 32-byte digest in lowercase,
    // which are uppercased to match GetCertificateID.
    RunOpenSSLCommand({"x509", "-in", (Folder / "cert.pem").string(), "-outform", "DER", "-out",
                       (Folder / "cert.der").string()});
    std::string Line = RunOpenSSLCommand({"dgst", "-sha256", "-r", (Folder / "cert.der").string()});
    std::string Expected = Line.substr(0, 64);
    std::transform(Expected.begin(), Expected.end(), Expected.begin(),
                   [](unsigned char C) { return static_cast<char>(std::toupper(C)); });

    auto Cert = MakeCert(std::move(Identity));
    EXPECT_EQ(Cert->GetCertificateID(), Expected);
}

// The kid depends only on the certificate's DER. Loading it from a PEM file, from Base64 of the
// DER or from the object's own Base64 export gives the same 64 characters, while a second
// certificate made by MakeIdentity gives a different kid.
TEST(CertId, SameForEveryEncodingAndNewForAReissue) {
    TTestFolder Folder;
    TTestIdentity Identity = MakeIdentity(TestKey(TTestKeyKind::RSA2048));
    WriteFileText(Folder / "cert.pem", CertToPem(Identity.Cert.get()));
    auto Original = PublicOnly(Identity.Cert.get());

    TOpenSSLCert FromPem;
    FromPem.AddFromPEMFile((Folder / "cert.pem").string(), "");
    TOpenSSLCert FromBase64;
    FromBase64.PutCertificateBase64(BytesToBase64(CertToDer(Identity.Cert.get())));
    TOpenSSLCert FromX5c;
    FromX5c.PutCertificateBase64(Original->GetCertificateBase64());

    EXPECT_EQ(Original->GetCertificateID().size(), 64u);
    EXPECT_EQ(FromPem.GetCertificateID(), Original->GetCertificateID());
    EXPECT_EQ(FromBase64.GetCertificateID(), Original->GetCertificateID());
    EXPECT_EQ(FromX5c.GetCertificateID(), Original->GetCertificateID());

    TTestIdentity Reissued = MakeIdentity(TestKey(TTestKeyKind::RSA2048));
    EXPECT_NE(PublicOnly(Reissued.Cert.get())->GetCertificateID(), Original->GetCertificateID());
}

// Without a certificate, the display name and kid fall back to the file-name part of the source
// path.
TEST(CertId, WithoutCertificateIsTheDisplayName) {
    auto KeyOnly = MakeCert(TestKey(TTestKeyKind::P256), nullptr, "/keys/dir/alice.key");
    EXPECT_EQ(KeyOnly->SourceFileName(), "alice.key");
    EXPECT_EQ(KeyOnly->GetDisplayName(), "alice.key");
    EXPECT_EQ(KeyOnly->GetCertificateID(), "alice.key");

    TOpenSSLCert A, B;
    // An object with neither a certificate nor a source is named "UnknownRecipient_" plus at least
    // eight uppercase hex digits, and that name differs between objects.
    const std::regex Pattern("UnknownRecipient_[0-9A-F]{8,}");
    EXPECT_TRUE(std::regex_match(A.GetDisplayName(), Pattern)) << A.GetDisplayName();
    EXPECT_NE(A.GetDisplayName(), B.GetDisplayName());
}

// ---------------------------------------------------------------- names and labels

TEST(CertLabel, NamesTheHolderKeyIssuerAndShortId) {
    TTestCertOptions CAOptions;
    CAOptions.CommonName = "Varnel Test CA";
    CAOptions.IsCA = true;
    TTestIdentity CA = MakeIdentity(TestKey(TTestKeyKind::P384), CAOptions);
    TTestCertOptions Options;
    Options.CommonName = "Alice";
    Options.Email = "alice@example.org";
    // Passing &CA makes the CA the issuer, so the issuer name comes from the CA's common name.
    auto Alice = MakeCert(MakeIdentity(TestKey(TTestKeyKind::P256), Options, &CA));

    EXPECT_EQ(Alice->GetDisplayName(), "Alice");
    EXPECT_EQ(Alice->GetEmailAddress(), "alice@example.org");
    EXPECT_EQ(Alice->GetIssuerName(), "Varnel Test CA");
    // Label layout: display name, address in angle brackets, key summary, issuer, then the first
    // 12 characters of the kid followed by "...".
    EXPECT_EQ(Alice->GetRecipientLabel(),
              "Alice <alice@example.org> | P-256 | issuer: Varnel Test CA"
              " | kid: " +
                  Alice->GetCertificateID().substr(0, 12) + "...");
}

TEST(CertLabel, AddressOnlySubjectShowsTheAddressTwice) {
    TTestCertOptions Options;
    Options.CommonName = "";
    Options.Email = "bob@example.org";
    auto Bob = MakeCert(MakeIdentity(TestKey(TTestKeyKind::RSA2048), Options));
    // With no common name, the display name falls back to the e-mail address.
    EXPECT_EQ(Bob->GetDisplayName(), "bob@example.org");
    EXPECT_EQ(Bob->GetIssuerName(), "");
    // The issuer name is empty here, and the label then leaves out the whole issuer part.
    EXPECT_EQ(Bob->GetRecipientLabel(), "bob@example.org <bob@example.org> | RSA-2048 | kid: " +
                                            Bob->GetCertificateID().substr(0, 12) + "...");
}

TEST(CertLabel, ShortIdIsShownWhole) {
    struct TCase {
        const char* Source;
        const char* Label;
    };
    // A kid of at most 12 characters is shown whole: "abcdefgh.pem" has 12 characters and gets no
    // ellipsis, while "abcdefghi.pem" has 13 and is cut to 12 characters plus "...".
    const TCase Cases[] = {
        {"/k/abcdefgh.pem", "abcdefgh.pem | P-256 | kid: abcdefgh.pem"},
        {"/k/abcdefghi.pem", "abcdefghi.pem | P-256 | kid: abcdefghi.pe..."},
    };
    for (const TCase& C : Cases) {
        auto Cert = MakeCert(TestKey(TTestKeyKind::P256), nullptr, C.Source);
        EXPECT_EQ(Cert->GetRecipientLabel(), C.Label);
    }
}

// ---------------------------------------------------------------- Base64 form

TEST(CertBase64, RoundTripsThroughDer) {
    TTestIdentity Identity = MakeIdentity(TestKey(TTestKeyKind::P521));
    auto Cert = PublicOnly(Identity.Cert.get());
    std::string Text = Cert->GetCertificateBase64();
    // The export is one unbroken line and decodes to exactly the certificate's DER.
    EXPECT_EQ(Text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64ToBytes(Text), CertToDer(Identity.Cert.get()));

    TOpenSSLCert Copy;
    Copy.PutCertificateBase64(Text);
    EXPECT_TRUE(Copy.HasCertificate());
    EXPECT_FALSE(Copy.HasPrivateKey());
    // The imported object takes its key from the certificate, so it is public-only and P-521 gives
    // ES512.
    EXPECT_EQ(Copy.KeyType(), TKeyFamily::ctECC);
    EXPECT_EQ(Copy.GetSigAlg(), TSigAlgorithm::saES512);
}

TEST(CertBase64, AcceptsLineBreaksAndDropsOldKeyAndCertificate) {
    TTestIdentity Identity = MakeIdentity(TestKey(TTestKeyKind::RSA2048));
    std::string Pem = CertToPem(Identity.Cert.get()); // Base64 with line breaks inside
    // Skipping past the first newline drops the BEGIN line, and cutting at "-----" drops the END
    // line, leaving the Base64 body with its line breaks.
    std::string Body = Pem.substr(Pem.find('\n') + 1);
    Body = Body.substr(0, Body.find("-----"));

    auto Holder = MakeCert(TestKey(TTestKeyKind::P256));
    // The import replaces the P-256 key held before and clears the private flag, so the type
    // becomes RSA.
    Holder->PutCertificateBase64(Body);
    EXPECT_TRUE(Holder->HasCertificate());
    EXPECT_FALSE(Holder->HasPrivateKey());
    EXPECT_EQ(Holder->KeyType(), TKeyFamily::ctRSA);
}

TEST(CertBase64, NotACertificateLeavesTheObjectEmptyQuietly) {
    // The inputs are empty text, Base64 that decodes to something other than a certificate, and
    // text made only of skipped characters.
    for (const char* Text : {"", "bm90IGEgY2VydGlmaWNhdGU=", "!!!"}) {
        auto Cert = PublicOnly(MakeIdentity(TestKey(TTestKeyKind::P256)).Cert.get());
        // Nothing is thrown, but the certificate, the key and the private flag are all cleared.
        EXPECT_NO_THROW(Cert->PutCertificateBase64(Text));
        EXPECT_FALSE(Cert->HasCertificate()) << Text;
        EXPECT_EQ(Cert->PKey(), nullptr);
        EXPECT_FALSE(Cert->HasPrivateKey());
    }
}

// ---------------------------------------------------------------- PEM merge

class CertPemFile : public testing::Test {
protected:
    // Each test gets a fresh folder. Identity and Other use different TestKey indices, and the
    // mismatch tests rely on their keys not matching.
    TTestFolder Folder;
    TTestIdentity Identity = MakeIdentity(TestKey(TTestKeyKind::P256));
    TTestIdentity Other = MakeIdentity(TestKey(TTestKeyKind::P256, 1));

    // Writes the file into the folder and returns its full path for AddFromPEMFile.
    std::string Write(const std::string& AName, const std::string& AText) {
        WriteFileText(Folder / AName, AText);
        return (Folder / AName).string();
    }
};

TEST_F(CertPemFile, KeyThenMatchingCertificate) {
    TOpenSSLCert Cert;
    Cert.AddFromPEMFile(Write("id.key", KeyToPem(Identity.Key.get())), "");
    EXPECT_TRUE(Cert.HasPrivateKey());
    EXPECT_FALSE(Cert.HasCertificate());
    EXPECT_EQ(Cert.KeyType(), TKeyFamily::ctECC);

    // Loading the matching certificate keeps the key already held, and the source name becomes
    // that of the latest file.
    Cert.AddFromPEMFile(Write("id.crt", CertToPem(Identity.Cert.get())), "");
    EXPECT_TRUE(Cert.HasPrivateKey());
    EXPECT_TRUE(Cert.HasCertificate());
    EXPECT_EQ(Cert.SourceFileName(), "id.crt");
    EXPECT_FALSE(Cert.SignData(BytesOf("x")).empty());
}

TEST_F(CertPemFile, EncryptedKeyAndCertificateInOneFile) {
    std::string Path = Write("both.pem", KeyToPem(Identity.Key.get(), std::string("s3cret")) +
                                             CertToPem(Identity.Cert.get()));
    TOpenSSLCert Cert;
    // The password decrypts the key, and the certificate in the same file is merged with it.
    Cert.AddFromPEMFile(Path, "s3cret");
    EXPECT_TRUE(Cert.HasPrivateKey());
    EXPECT_TRUE(Cert.HasCertificate());
    EXPECT_EQ(Cert.GetSigAlg(), TSigAlgorithm::saES256);
}

TEST_F(CertPemFile, MismatchedCertificateIsRefusedAndChangesNothing) {
    TOpenSSLCert Cert;
    Cert.AddFromPEMFile(Write("id.key", KeyToPem(Identity.Key.get())), "");
    EVP_PKEY* HeldKey = Cert.PKey();
    // The certificate's key is compared with the private key already held, and a mismatch throws.
    EXPECT_THAT([&] { Cert.AddFromPEMFile(Write("other.crt", CertToPem(Other.Cert.get())), ""); },
                ThrowsMessage<EVarnelError>(
                    "Security Error: Certificate does not match current Private Key."));
    EXPECT_FALSE(Cert.HasCertificate());
    // A refused load leaves the held key pointer, the empty certificate and the empty source name
    // exactly as they were.
    EXPECT_EQ(Cert.PKey(), HeldKey);
    EXPECT_EQ(Cert.SourceFileName(), "");
}

TEST_F(CertPemFile, MismatchedKeyIsRefused) {
    TOpenSSLCert Cert;
    Cert.AddFromPEMFile(Write("id.crt", CertToPem(Identity.Cert.get())), "");
    // The same check runs in the other direction, when a key is loaded onto a held certificate.
    EXPECT_THAT([&] { Cert.AddFromPEMFile(Write("other.key", KeyToPem(Other.Key.get())), ""); },
                ThrowsMessage<EVarnelError>(
                    "Security Error: Private Key does not match current Certificate."));
    EXPECT_FALSE(Cert.HasPrivateKey());
    EXPECT_TRUE(Cert.HasCertificate());
}

TEST_F(CertPemFile, FilesWithoutKeyOrCertificate) {
    struct TCase {
        const char* Name;
        std::string Content;
        std::string Password;
    };
    // A wrong password is treated the same as finding no key, so all three files give the same
    // message.
    const TCase Cases[] = {
        {"empty.pem", "", ""},
        {"text.pem", "hello\n", ""},
        {"wrong-password.pem", KeyToPem(Identity.Key.get(), std::string("right")), "wrong"},
    };
    for (const TCase& C : Cases) {
        TOpenSSLCert Cert;
        EXPECT_THAT([&] { Cert.AddFromPEMFile(Write(C.Name, C.Content), C.Password); },
                    ThrowsMessage<EVarnelError>("No certificate or private key found in PEM file."))
            << C.Name;
    }
}

TEST_F(CertPemFile, MissingFileCarriesOpenSSLText) {
    TOpenSSLCert Cert;
    // A missing file is reported with its own prefix followed by the OpenSSL error text.
    EXPECT_THAT(
        [&] { Cert.AddFromPEMFile((Folder / "absent.pem").string(), ""); },
        ThrowsMessage<EVarnelError>(testing::StartsWith("Open PEM file failed. OpenSSL: ")));
}

} // namespace
