/*
 * Drives TCertLoader against files written into a TTestFolder. Each test builds a TScene with
 * three generated identities: a CA, a signer issued by that CA, and an unrelated identity. The
 * test writes keys, certificates or PKCS#12 bundles in the form a case needs, loads by path, and
 * checks either the TOpenSSLCert object or the thrown EVarnelError message. Success checks compare
 * the certificate ID, whether real private material arrived, which file supplied the certificate,
 * and that OpenSSL's error queue is left empty. Further suites cover pairing a key with a
 * certificate by base name, each key kind, the text and base64 loaders, and a file that vanishes
 * mid-load.
 */
#include "crypto/TCertLoader.h"
#include "platform/Error.h"
#include "support/TestFolder.h"
#include "support/TestPki.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Default password for SignerKeyPem and SignerBundle, so cases passing it open the encrypted
// forms. Cases pass "wrong" instead to force decryption failures.
const std::string Password = "correct horse";

// A folder with the identities the cases write into it in various forms.
struct TScene {
    TTestFolder Folder;
    TTestIdentity CA =
        MakeIdentity(TestKey(TTestKeyKind::P384), {.CommonName = "Loader Test CA", .IsCA = true});
    // Signer is issued by CA through &CA. Members initialise in declaration order, so CA must stay
    // declared above Signer.
    TTestIdentity Signer = MakeIdentity(
        TestKey(TTestKeyKind::P256), {.CommonName = "Signer", .Email = "signer@example.org"}, &CA);
    // Built without an issuer from a different TestKey call than Signer. Cases use its certificate
    // wherever a certificate must not belong to the signer's key.
    TTestIdentity Other = MakeIdentity(TestKey(TTestKeyKind::P256, 1), {.CommonName = "Other"});

    // Returns the full path the loader is given. The loader reports source files by bare name, so
    // expectations use names like "signer.crt".
    std::string Path(const std::string& AName) const { return (Folder / AName).string(); }
    void Text(const std::string& AName, const std::string& AText) const {
        WriteFileText(Folder / AName, AText);
    }
    void Bytes(const std::string& AName, const TBytes& ABytes) const {
        WriteFileBytes(Folder / AName, ABytes);
    }
    std::string SignerCertPem() const { return CertToPem(Signer.Cert.get()); }
    // std::nullopt writes an unencrypted PEM key; the default encrypts it with Password.
    std::string SignerKeyPem(std::optional<std::string> APassword = Password) const {
        return KeyToPem(Signer.Key.get(), APassword);
    }
    // The bundle carries CA's certificate besides the signer's key and certificate. Success cases
    // still expect the signer's certificate ID from it.
    TBytes SignerBundle(std::optional<std::string> APassword = Password) const {
        return MakePkcs12(Signer.Key.get(), Signer.Cert.get(), {CA.Cert.get()}, APassword);
    }
};

// Wraps a duplicate of the certificate in a TOpenSSLCert, so the expected ID comes from the same
// code as the loaded object's ID. X509_dup returns a new object, so the wrapper can own it without
// touching the scene's certificate.
std::string CertificateID(X509* ACert) {
    return TOpenSSLCert(nullptr, false, TX509Ptr(X509_dup(ACert)), "").GetCertificateID();
}

// The key really carries private material, whatever the object's flag says.
bool HoldsPrivateScalar(EVP_PKEY* AKey) {
    BIGNUM* Scalar = nullptr;
    // For a public-only key this query fails and leaves an error queued.
    bool Held = EVP_PKEY_get_bn_param(AKey, OSSL_PKEY_PARAM_PRIV_KEY, &Scalar) == 1;
    BN_clear_free(Scalar);
    // Clears that error so the later ERR_peek_error check sees only what the loader left behind.
    ERR_clear_error();
    return Held;
}

// Every successful load below yields the signer's certificate.
struct TLoadCase {
    const char* Name;
    // Writes the case's files into the scene before the load.
    void (*Prepare)(const TScene&);
    const char* File;
    std::string Password;
    bool ExpectPrivateKey;
    // Bare name of the file that supplied the certificate. It differs from File when a key file
    // was paired with a certificate file.
    const char* ExpectSourceFile;
};

void PrintTo(const TLoadCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class LoaderLoads : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(LoaderLoads, GivesTheSignerCertificateWithOrWithoutItsKey) {
    const TLoadCase& Case = GetParam();
    TScene Scene;
    Case.Prepare(Scene);

    // One call covers every format; the loader picks the reading path from the file, and the cases
    // show that extension case does not matter.
    TOpenSSLCertPtr Loaded = TCertLoader::LoadFromFile(Scene.Path(Case.File), Case.Password);

    ASSERT_TRUE(Loaded->HasCertificate());
    EXPECT_EQ(Loaded->GetCertificateID(), CertificateID(Scene.Signer.Cert.get()));
    EXPECT_EQ(Loaded->GetDisplayName(), "Signer");
    EXPECT_EQ(Loaded->SourceFileName(), Case.ExpectSourceFile);
    // ctECC holds for every case because Signer's key is P256.
    EXPECT_EQ(Loaded->KeyType(), TKeyFamily::ctECC);
    EXPECT_EQ(Loaded->HasPrivateKey(), Case.ExpectPrivateKey);
    ASSERT_NE(Loaded->PKey(), nullptr);
    // A key must be present even in certificate-only cases, and it must match the certificate.
    // This shows the certificate's public key is exposed there.
    EXPECT_EQ(X509_check_private_key(Loaded->X509Cert(), Loaded->PKey()), 1);
    // The private scalar check catches an object that claims a private key but holds only public
    // material, or the other way round.
    EXPECT_EQ(HoldsPrivateScalar(Loaded->PKey()), Case.ExpectPrivateKey);
    // Blocks a file does not hold are no error for whatever OpenSSL does next.
    EXPECT_EQ(ERR_peek_error(), 0UL);
    // Clears the queue even when the check above failed, so the next case starts clean.
    ERR_clear_error();
}

const TLoadCase LoadCases[] = {
    {"EncryptedPemKeyWithPairedCrt",
     [](const TScene& S) {
         // Encrypted key plus .crt: the key file is decrypted with Password and the certificate is
         // taken from the file with the same base name.
         S.Text("signer.key", S.SignerKeyPem());
         S.Text("signer.crt", S.SignerCertPem());
     },
     "signer.key", Password, true, "signer.crt"},
    {"PlainPemKeyWithPairedCer",
     [](const TScene& S) {
         S.Text("signer.key", S.SignerKeyPem(std::nullopt));
         S.Text("signer.cer", S.SignerCertPem());
     },
     "signer.key", "", true, "signer.cer"},
    {"CrtPreferredOverCerAndPem",
     [](const TScene& S) {
         S.Text("signer.key", S.SignerKeyPem());
         // Other's certificate in .cer and .pem would fail the key match if chosen, so this case
         // proves .crt is tried first.
         S.Text("signer.cer", CertToPem(S.Other.Cert.get()));
         S.Text("signer.pem", CertToPem(S.Other.Cert.get()));
         S.Text("signer.crt", S.SignerCertPem());
     },
     "signer.key", Password, true, "signer.crt"},
    {"CerPreferredOverPem",
     [](const TScene& S) {
         S.Text("signer.key", S.SignerKeyPem());
         // Same check one step down: .cer must win over .pem.
         S.Text("signer.pem", CertToPem(S.Other.Cert.get()));
         S.Text("signer.cer", S.SignerCertPem());
     },
     "signer.key", Password, true, "signer.cer"},
    {"UnencryptedDerKeyWithPairedPem",
     [](const TScene& S) {
         // An unencrypted DER key loads even though "ignored" is passed as the password.
         S.Bytes("signer.key", KeyToDer(S.Signer.Key.get()));
         S.Text("signer.pem", S.SignerCertPem());
     },
     "signer.key", "ignored", true, "signer.pem"},
    {"UpperCaseKeyExtension",
     [](const TScene& S) {
         // The upper-case ".KEY" extension is still read as a key file and still paired with
         // signer.crt.
         S.Bytes("signer.KEY", KeyToDer(S.Signer.Key.get()));
         S.Text("signer.crt", S.SignerCertPem());
     },
     "signer.KEY", "", true, "signer.crt"},
    {"PemKeyThenCertificate",
     [](const TScene& S) { S.Text("mixed.pem", S.SignerKeyPem() + S.SignerCertPem()); },
     "mixed.pem", Password, true, "mixed.pem"},
    {"PemCertificateThenKey",
     [](const TScene& S) { S.Text("mixed.pem", S.SignerCertPem() + S.SignerKeyPem()); },
     "mixed.pem", Password, true, "mixed.pem"},
    {"PemCertificateOnly", [](const TScene& S) { S.Text("mixed.pem", S.SignerCertPem()); },
     "mixed.pem", "", false, "mixed.pem"},
    {"PemWithoutExtension", [](const TScene& S) { S.Text("signer", S.SignerCertPem()); }, "signer",
     "", false, "signer"},
    {"PemWrongPasswordKeepsCertificateOnly",
     [](const TScene& S) { S.Text("mixed.pem", S.SignerKeyPem() + S.SignerCertPem()); },
     "mixed.pem", "wrong", false, "mixed.pem"},
    {"PemKeyOnlyPairsWithCrt",
     [](const TScene& S) {
         // A .pem holding only a key pairs with a certificate file, the same as a .key file does.
         S.Text("mixed.pem", S.SignerKeyPem());
         S.Text("mixed.crt", S.SignerCertPem());
     },
     "mixed.pem", Password, true, "mixed.crt"},
    {"Pkcs12WithPasswordDropsChain",
     [](const TScene& S) { S.Bytes("bundle.p12", S.SignerBundle()); }, "bundle.p12", Password, true,
     "bundle.p12"},
    {"PfxUpperCase", [](const TScene& S) { S.Bytes("bundle.PFX", S.SignerBundle()); }, "bundle.PFX",
     Password, true, "bundle.PFX"},
    {"Pkcs12WithoutPasswordOpensWithEmptyOne",
     [](const TScene& S) { S.Bytes("bundle.p12", S.SignerBundle(std::nullopt)); }, "bundle.p12", "",
     true, "bundle.p12"},
    {"Pkcs12WithEmptyPassword", [](const TScene& S) { S.Bytes("bundle.p12", S.SignerBundle("")); },
     "bundle.p12", "", true, "bundle.p12"},
    {"Pkcs12CertificatesOnly",
     [](const TScene& S) {
         // A null key makes MakePkcs12 produce a certificates-only bundle. The load succeeds, with
         // the public key taken from the certificate.
         S.Bytes("bundle.p12",
                 MakePkcs12(nullptr, S.Signer.Cert.get(), {S.CA.Cert.get()}, Password));
     },
     "bundle.p12", Password, false, "bundle.p12"},
};

INSTANTIATE_TEST_SUITE_P(Files, LoaderLoads, ::testing::ValuesIn(LoadCases), CaseName);

// How a failure's message is compared: exactly; as a step name that
// RaiseOpenSSLError completes with OpenSSL's text; or as a fixed opening that
// OpenSSL's queued errors follow.
enum class TMatch { Exact, OpenSSLStep, OpenSSLTail };

struct TFailCase {
    const char* Name;
    void (*Prepare)(const TScene&);
    const char* File;
    std::string Password;
    std::string Message;
    TMatch Match;
};

void PrintTo(const TFailCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class LoaderFails : public ::testing::TestWithParam<TFailCase> {};

// OpenSSLStep expects the step name, then ". OpenSSL: " and "error:". For example, "Open PEM file
// failed" must begin "Open PEM file failed. OpenSSL: error:". OpenSSLTail messages already end
// with "OpenSSL: ", so only "error:" is appended. Matching stops at "error:" because OpenSSL's own
// text can vary.
testing::Matcher<std::string> IsMessage(const std::string& AMessage, TMatch AMatch) {
    if (AMatch == TMatch::Exact)
        return testing::Eq(AMessage);
    // OpenSSL's own texts vary between versions; each starts with "error:".
    return testing::StartsWith(AMessage + (AMatch == TMatch::OpenSSLStep ? ". OpenSSL: " : "") +
                               "error:");
}

TEST_P(LoaderFails, WithItsMessage) {
    const TFailCase& Case = GetParam();
    TScene Scene;
    Case.Prepare(Scene);
    // Captures Scene and Case by reference; both outlive the call because the matcher runs the
    // lambda right away.
    EXPECT_THAT([&] { TCertLoader::LoadFromFile(Scene.Path(Case.File), Case.Password); },
                ThrowsMessage<EVarnelError>(IsMessage(Case.Message, Case.Match)));
}

// Used by the missing-file cases, so the named file never exists.
void Nothing(const TScene&) {}

// The key file is named by its bare name. The message also lists the three extensions the pairing
// tries.
const std::string RequiresCertificate(const std::string& AKeyFile) {
    return "Private key \"" + AKeyFile +
           "\" requires a matching certificate file with the same base name (.crt, .cer, or .pem).";
}

const std::string PemDerNotDecoded =
    "Load private key failed. PEM/DER private key was not decoded. OpenSSL: ";
const std::string CertificateMismatch =
    "Security Error: Certificate does not match current Private Key.";

// The PKCS#12 cases split by stage. Text that is not a bundle, a truncated bundle or a PEM
// certificate fails with "P12 Read Failed". A valid bundle opened with a wrong or empty password
// fails with "P12 Parse Failed". An encrypted DER key fails with the same decode message as
// garbage, even with the right password.
const TFailCase FailCases[] = {
    {"MissingPem", Nothing, "absent.pem", "", "Open PEM file failed", TMatch::OpenSSLStep},
    {"MissingKey", Nothing, "absent.key", "", "Open private key file failed", TMatch::OpenSSLStep},
    {"MissingP12", Nothing, "absent.p12", "", "Open PKCS12 file failed", TMatch::OpenSSLStep},
    {"EmptyPem", [](const TScene& S) { S.Text("empty.pem", ""); }, "empty.pem", "",
     "Load PEM file failed", TMatch::OpenSSLStep},
    {"DamagedPemCertificate",
     [](const TScene& S) {
         std::string Pem = S.SignerCertPem();
         // Flips one base64 character in the middle and cuts 40 characters a little after it, so
         // the PEM body no longer decodes to a certificate.
         Pem[Pem.size() / 2] = Pem[Pem.size() / 2] == 'A' ? 'B' : 'A';
         Pem.erase(Pem.size() / 2 + 10, 40);
         S.Text("damaged.pem", Pem);
     },
     "damaged.pem", "", "Load PEM file failed", TMatch::OpenSSLStep},
    {"DerCertificateWithCrtExtension",
     [](const TScene& S) { S.Bytes("mixed.crt", CertToDer(S.Signer.Cert.get())); }, "mixed.crt", "",
     "Load PEM file failed", TMatch::OpenSSLStep},
    {"EncryptedPemKeyOnlyWrongPassword",
     [](const TScene& S) { S.Text("mixed.pem", S.SignerKeyPem()); }, "mixed.pem", "wrong",
     "Load PEM file failed", TMatch::OpenSSLStep},
    {"PemKeyWithoutPairedCertificate",
     [](const TScene& S) { S.Text("mixed.pem", S.SignerKeyPem(std::nullopt)); }, "mixed.pem", "",
     RequiresCertificate("mixed.pem"), TMatch::Exact},
    {"KeyWithoutPairedCertificate", [](const TScene& S) { S.Text("signer.key", S.SignerKeyPem()); },
     "signer.key", Password, RequiresCertificate("signer.key"), TMatch::Exact},
    {"KeyWithCertificateOfAnotherKey",
     [](const TScene& S) {
         S.Text("signer.key", S.SignerKeyPem());
         // The pairing succeeds here, so the failure comes from the key check against Other's
         // certificate.
         S.Text("signer.crt", CertToPem(S.Other.Cert.get()));
     },
     "signer.key", Password, CertificateMismatch, TMatch::Exact},
    {"PemKeyAndCertificateOfDifferentIdentities",
     [](const TScene& S) { S.Text("mixed.pem", S.SignerKeyPem() + CertToPem(S.Other.Cert.get())); },
     "mixed.pem", Password, CertificateMismatch, TMatch::Exact},
    {"PairedCertificateFileMissingIsNotAFolder",
     [](const TScene& S) {
         S.Text("signer.key", S.SignerKeyPem());
         // A folder named signer.crt is not accepted as the paired certificate. With no other
         // candidate present, the missing-certificate message results.
         std::filesystem::create_directory(S.Folder / "signer.crt");
     },
     "signer.key", Password, RequiresCertificate("signer.key"), TMatch::Exact},
    {"GarbageKeyFile", [](const TScene& S) { S.Text("signer.key", "not a key"); }, "signer.key", "",
     PemDerNotDecoded, TMatch::OpenSSLTail},
    {"EncryptedDerKey",
     [](const TScene& S) { S.Bytes("signer.key", KeyToDer(S.Signer.Key.get(), Password)); },
     "signer.key", Password, PemDerNotDecoded, TMatch::OpenSSLTail},
    {"PemKeyWrongPassword", [](const TScene& S) { S.Text("signer.key", S.SignerKeyPem()); },
     "signer.key", "wrong", PemDerNotDecoded, TMatch::OpenSSLTail},
    {"TruncatedPemKey",
     [](const TScene& S) {
         std::string Pem = S.SignerKeyPem(std::nullopt);
         // Half the PEM text loses the END line and part of the body, so neither the PEM attempt
         // nor the DER attempt decodes it.
         S.Text("signer.key", Pem.substr(0, Pem.size() / 2));
     },
     "signer.key", "", PemDerNotDecoded, TMatch::OpenSSLTail},
    {"GarbageP12", [](const TScene& S) { S.Text("bundle.p12", "not a bundle"); }, "bundle.p12",
     Password, "P12 Read Failed", TMatch::OpenSSLStep},
    {"TruncatedP12",
     [](const TScene& S) {
         TBytes Bundle = S.SignerBundle();
         // Keeping only the first half leaves a bundle that cannot be read at all; the lower-case
         // .pfx is recognised as PKCS#12.
         Bundle.resize(Bundle.size() / 2);
         S.Bytes("bundle.pfx", Bundle);
     },
     "bundle.pfx", Password, "P12 Read Failed", TMatch::OpenSSLStep},
    {"PemCertificateAsP12", [](const TScene& S) { S.Text("bundle.p12", S.SignerCertPem()); },
     "bundle.p12", "", "P12 Read Failed", TMatch::OpenSSLStep},
    {"P12WrongPassword", [](const TScene& S) { S.Bytes("bundle.p12", S.SignerBundle()); },
     "bundle.p12", "wrong", "P12 Parse Failed", TMatch::OpenSSLStep},
    {"P12EmptyPasswordForProtectedBundle",
     [](const TScene& S) { S.Bytes("bundle.P12", S.SignerBundle()); }, "bundle.P12", "",
     "P12 Parse Failed", TMatch::OpenSSLStep},
};

INSTANTIATE_TEST_SUITE_P(Files, LoaderFails, ::testing::ValuesIn(FailCases), CaseName);

} // namespace

namespace {

TEST(LoaderKeyFile, WrongPasswordReportsThePemDecryptionErrors) {
    TScene Scene;
    Scene.Text("signer.key", Scene.SignerKeyPem());
    // Besides the decode message, OpenSSL's "bad decrypt" text must appear, which shows the PEM
    // attempt's queued errors are put into the message.
    EXPECT_THAT([&] { TCertLoader::LoadFromFile(Scene.Path("signer.key"), "wrong"); },
                ThrowsMessage<EVarnelError>(testing::AllOf(testing::StartsWith(PemDerNotDecoded),
                                                           testing::HasSubstr("bad decrypt"))));
    // The errors are moved into the message and the queue is emptied after the throw.
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

// Each key kind survives both ways a private key reaches the system.
class LoaderKeyKinds : public ::testing::TestWithParam<TTestKeyKind> {};

// Each key kind is loaded both from a PKCS#12 bundle and from an unencrypted DER key paired with
// kind.crt.
TEST_P(LoaderKeyKinds, LoadFromBundleAndFromDerKeyWithPairedCertificate) {
    TScene Scene;
    TTestIdentity Identity = MakeIdentity(TestKey(GetParam()), {.CommonName = "Kind"});
    Scene.Bytes("kind.p12", MakePkcs12(Identity.Key.get(), Identity.Cert.get(), {}, Password));
    Scene.Bytes("kind.key", KeyToDer(Identity.Key.get()));
    Scene.Text("kind.crt", CertToPem(Identity.Cert.get()));

    for (const char* File : {"kind.p12", "kind.key"}) {
        TOpenSSLCertPtr Loaded = TCertLoader::LoadFromFile(Scene.Path(File), Password);
        EXPECT_TRUE(Loaded->HasPrivateKey()) << File;
        EXPECT_EQ(Loaded->GetCertificateID(), CertificateID(Identity.Cert.get())) << File;
        // Bits must match what OpenSSL reports for the generated key, for RSA, the named curves
        // and Ed25519 alike.
        EXPECT_EQ(Loaded->Bits(), EVP_PKEY_get_bits(Identity.Key.get())) << File;
        // EVP_PKEY_eq confirms the loaded key is the generated one, not just one of the same kind.
        EXPECT_EQ(EVP_PKEY_eq(Loaded->PKey(), Identity.Key.get()), 1) << File;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoaderKeyKinds,
                         ::testing::Values(TTestKeyKind::RSA2048, TTestKeyKind::P384,
                                           TTestKeyKind::P521, TTestKeyKind::Secp256k1,
                                           TTestKeyKind::Ed25519),
                         CaseName);

struct TPairCase {
    const char* Name;
    // The contents are placeholders; pairing looks only at which files exist.
    std::vector<const char*> Present; // files written beside the key
    const char* KeyFile;
    // An empty string means no certificate file should be found.
    const char* Expected; // empty: none found
};

void PrintTo(const TPairCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class LoaderPairing : public ::testing::TestWithParam<TPairCase> {};

TEST_P(LoaderPairing, FindsTheCertificateFileBesideTheKey) {
    const TPairCase& Case = GetParam();
    TScene Scene;
    Scene.Text(Case.KeyFile, "key");
    for (const char* Name : Case.Present)
        Scene.Text(Name, "certificate");
    // Seeded with a value that must not survive, so the test proves Found is overwritten with an
    // empty string when nothing matches.
    std::string Found = "left over";

    bool Result = TCertLoader::FindPairedCertificateFile(Scene.Path(Case.KeyFile), Found);

    // Case.Expected is never null, so *Case.Expected tests for the empty string.
    std::string Expected = *Case.Expected ? Scene.Path(Case.Expected) : "";
    EXPECT_EQ(Result, !Expected.empty());
    EXPECT_EQ(Found, Expected);
}

// Only the key's last extension is replaced. "signer.key.crt" and other base names are never
// picked, and a candidate equal to the key file itself is skipped. With signer.crt as the key
// file, signer.CRT beside it is not picked either.
const TPairCase PairCases[] = {
    {"CrtFirst", {"signer.pem", "signer.cer", "signer.crt"}, "signer.key", "signer.crt"},
    {"CerSecond", {"signer.pem", "signer.cer"}, "signer.key", "signer.cer"},
    {"PemLast", {"signer.pem"}, "signer.key", "signer.pem"},
    {"NothingBeside", {"other.crt", "signer.key.crt"}, "signer.key", ""},
    {"NeverTheKeyFileItself", {}, "signer.pem", ""},
    {"KeyFileItselfIgnoringCase", {"signer.CRT"}, "signer.crt", ""},
    {"PemKeyPairsWithCrt", {"signer.crt"}, "signer.pem", "signer.crt"},
    {"KeyWithoutExtension", {"signer.cer"}, "signer", "signer.cer"},
    {"OnlyTheLastExtensionIsReplaced", {"signer.v2.crt"}, "signer.v2.key", "signer.v2.crt"},
};

INSTANTIATE_TEST_SUITE_P(Files, LoaderPairing, ::testing::ValuesIn(PairCases), CaseName);

TEST(LoaderPairing, DotInFolderNameIsNoExtension) {
    TScene Scene;
    // The dot in "certs.d" is not treated as an extension, so the key "signer" inside it has
    // ".crt" appended after its name instead of replacing part of the folder.
    std::filesystem::create_directory(Scene.Folder / "certs.d");
    Scene.Text("certs.d/signer", "key");
    Scene.Text("certs.d/signer.crt", "certificate");
    std::string Found;
    EXPECT_TRUE(TCertLoader::FindPairedCertificateFile(Scene.Path("certs.d/signer"), Found));
    EXPECT_EQ(Found, Scene.Path("certs.d/signer.crt"));
}

TEST(LoaderBase64, RebuildsTheCertificateOfAnX5cText) {
    TScene Scene;
    Scene.Bytes("bundle.p12", Scene.SignerBundle());
    TOpenSSLCertPtr FromBundle = TCertLoader::LoadFromFile(Scene.Path("bundle.p12"), Password);

    // Feeds the loaded certificate's own base64 text back in to rebuild it.
    TOpenSSLCertPtr Rebuilt = TCertLoader::LoadFromBase64(FromBundle->GetCertificateBase64());

    ASSERT_TRUE(Rebuilt->HasCertificate());
    // The rebuilt object carries no key and reports an empty source file name, since no file was
    // read.
    EXPECT_FALSE(Rebuilt->HasPrivateKey());
    EXPECT_EQ(Rebuilt->GetCertificateID(), FromBundle->GetCertificateID());
    EXPECT_EQ(Rebuilt->SourceFileName(), "");
}

TEST(LoaderBase64, TextThatIsNoCertificateGivesAnEmptyObject) {
    // Empty text, base64 that does not decode to a certificate, and characters outside base64 all
    // give a non-null object without a certificate or key, instead of throwing.
    for (const std::string Text : {"", "bm90IGEgY2VydGlmaWNhdGU=", "***"}) {
        TOpenSSLCertPtr Object = TCertLoader::LoadFromBase64(Text);
        ASSERT_NE(Object, nullptr);
        EXPECT_FALSE(Object->HasCertificate()) << Text;
        EXPECT_EQ(Object->PKey(), nullptr) << Text;
    }
}

TEST(LoaderSinglePurpose, PemKeyAndCertificateReaders) {
    TScene Scene;
    Scene.Text("signer.key", Scene.SignerKeyPem());
    Scene.Text("signer.crt", Scene.SignerCertPem());

    // The key reader returns a key-only object that still reports its source file by bare name.
    TOpenSSLCertPtr Key =
        TCertLoader::LoadPrivateKeyFromPEMFile(Scene.Path("signer.key"), Password);
    EXPECT_TRUE(Key->HasPrivateKey());
    EXPECT_FALSE(Key->HasCertificate());
    EXPECT_EQ(Key->SourceFileName(), "signer.key");

    TOpenSSLCertPtr Cert = TCertLoader::LoadCertificateFromPEMFile(Scene.Path("signer.crt"));
    EXPECT_FALSE(Cert->HasPrivateKey());
    EXPECT_EQ(Cert->GetCertificateID(), CertificateID(Scene.Signer.Cert.get()));
    // The certificate reader exposes the certificate's public key, which must equal the key read
    // from signer.key.
    EXPECT_EQ(EVP_PKEY_eq(Cert->PKey(), Key->PKey()), 1);
}

struct TSinglePurposeFailure {
    const char* Name;
    // Each case calls one single-purpose reader on the scene.
    TOpenSSLCertPtr (*Load)(const TScene&);
    // The step name that must open the message before ". OpenSSL: error:".
    const char* Step;
};

void PrintTo(const TSinglePurposeFailure& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class LoaderSinglePurposeFails : public ::testing::TestWithParam<TSinglePurposeFailure> {};

TEST_P(LoaderSinglePurposeFails, WithItsStepName) {
    TScene Scene;
    Scene.Text("signer.key", Scene.SignerKeyPem());
    Scene.Text("signer.crt", Scene.SignerCertPem());
    EXPECT_THAT([&] { GetParam().Load(Scene); },
                ThrowsMessage<EVarnelError>(IsMessage(GetParam().Step, TMatch::OpenSSLStep)));
}

// A missing file, a wrong password, and the key reader given the certificate file (or the
// certificate reader given the key file) all fail at the same step.
const TSinglePurposeFailure SinglePurposeFailures[] = {
    {"KeyFileMissing",
     [](const TScene& S) { return TCertLoader::LoadPrivateKeyFromPEMFile(S.Path("x.key"), ""); },
     "Load Key Failed"},
    {"KeyWrongPassword",
     [](const TScene& S) {
         return TCertLoader::LoadPrivateKeyFromPEMFile(S.Path("signer.key"), "wrong");
     },
     "Load Key Failed"},
    {"KeyFromCertificateFile",
     [](const TScene& S) {
         return TCertLoader::LoadPrivateKeyFromPEMFile(S.Path("signer.crt"), "");
     },
     "Load Key Failed"},
    {"CertificateFileMissing",
     [](const TScene& S) { return TCertLoader::LoadCertificateFromPEMFile(S.Path("x.crt")); },
     "Load Cert Failed"},
    {"CertificateFromKeyFile",
     [](const TScene& S) { return TCertLoader::LoadCertificateFromPEMFile(S.Path("signer.key")); },
     "Load Cert Failed"},
};

INSTANTIATE_TEST_SUITE_P(Files, LoaderSinglePurposeFails,
                         ::testing::ValuesIn(SinglePurposeFailures), CaseName);

TEST(LoaderText, ReadsPemTextAndAnswersNullOtherwise) {
    TScene Scene;
    // The text readers take PEM in memory, so no source file name is reported.
    TOpenSSLCertPtr Key = TCertLoader::LoadPrivateKey(Scene.SignerKeyPem(std::nullopt));
    ASSERT_NE(Key, nullptr);
    EXPECT_TRUE(Key->HasPrivateKey());
    EXPECT_EQ(Key->SourceFileName(), "");

    TOpenSSLCertPtr Cert = TCertLoader::LoadCertificate(Scene.SignerCertPem());
    ASSERT_NE(Cert, nullptr);
    EXPECT_EQ(Cert->GetCertificateID(), CertificateID(Scene.Signer.Cert.get()));
    EXPECT_EQ(EVP_PKEY_eq(Cert->PKey(), Key->PKey()), 1);

    // Junk text, or PEM of the other kind, gives null instead of an exception.
    EXPECT_EQ(TCertLoader::LoadPrivateKey("junk"), nullptr);
    EXPECT_EQ(TCertLoader::LoadPrivateKey(Scene.SignerCertPem()), nullptr);
    EXPECT_EQ(TCertLoader::LoadCertificate(""), nullptr);
    EXPECT_EQ(TCertLoader::LoadCertificate(Scene.SignerKeyPem(std::nullopt)), nullptr);
    EXPECT_EQ(ERR_peek_error(), 0UL); // they raise nothing and leave nothing queued
}

TEST(LoaderText, EncryptedKeyIsNotReadAndNothingIsAskedFor) {
    TScene Scene;
    // An encrypted PEM key passed without a password gives null and leaves nothing queued.
    EXPECT_EQ(TCertLoader::LoadPrivateKey(Scene.SignerKeyPem()), nullptr);
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

} // namespace

namespace {

// The key file vanishes between the PEM and the DER attempt: a named pipe
// whose writer removes it before it ends the PEM attempt's input.
TEST(LoaderKeyFile, KeyFileGoneBeforeTheDerAttempt) {
    TScene Scene;
    std::string Path = Scene.Path("vanishing.key");
    // A FIFO instead of a file lets the writer thread control exactly when the loader sees end of
    // input.
    ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    std::thread Writer([&Path] {
        // Opening a FIFO for writing blocks until a reader opens it, which ties this thread to the
        // loader's first read.
        int Pipe = open(Path.c_str(), O_WRONLY); // waits for the PEM attempt to open it
        if (Pipe < 0)
            return;
        // Writes 12 bytes, the length of the text, so the PEM attempt reads something that is not
        // a key.
        ssize_t Written = write(Pipe, "no key here\n", 12);
        (void)Written;
        // Removes the path before closing. When the PEM attempt then hits end of input, the DER
        // attempt's open finds no file.
        unlink(Path.c_str());
        close(Pipe);
    });
    EXPECT_THAT([&] { TCertLoader::LoadFromFile(Path, ""); },
                ThrowsMessage<EVarnelError>(
                    IsMessage("Open DER private key file failed", TMatch::OpenSSLStep)));
    // Joined after the expectation, because the writer only finishes once the loader has opened
    // the pipe.
    Writer.join();
}

} // namespace
