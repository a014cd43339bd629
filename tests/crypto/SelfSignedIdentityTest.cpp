// Identities made by the program: what the files hold, that they pass every
// role's trust and key-usage check, and what is refused.
#include "crypto/SelfSignedIdentity.h"
#include "crypto/CertificateDates.h"
#include "crypto/LocalTrust.h"
#include "crypto/TCertLoader.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

struct TKindCase {
    std::string Name;
    TIdentityKeyKind Kind;
    TKeyFamily Family;
    std::string KeySummary;
    int RoleUsageBit; // the bit recipients and decryption need besides signing
};

void PrintTo(const TKindCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TKindCase KindCases[] = {
    {"EcP256", TIdentityKeyKind::EcP256, TKeyFamily::ctECC, "P-256", KeyUsageKeyAgreement},
    {"Rsa3072", TIdentityKeyKind::Rsa3072, TKeyFamily::ctRSA, "RSA-3072", KeyUsageKeyEncipherment},
};

const std::string KeyPassword = "correct horse";

std::string ReadFileText(const fs::path& APath) {
    const TBytes Bytes = ReadFileBytes(APath);
    return std::string(Bytes.begin(), Bytes.end());
}

mode_t ModeOf(const fs::path& APath) {
    struct stat St {};
    EXPECT_EQ(::stat(APath.c_str(), &St), 0);
    return St.st_mode & 0777;
}

class SelfSignedIdentity : public testing::TestWithParam<TKindCase> {
protected:
    TTestFolder Folder;
    fs::path Prefix = Folder / "Alice Example";
};

} // namespace

TEST_P(SelfSignedIdentity, FilesLoadAndPassEveryRole) {
    const TKindCase& Case = GetParam();
    const mode_t PreviousMask = ::umask(022);
    WriteNewIdentity({"Alice Example", "alice@example.org", Case.Kind}, Prefix, KeyPassword);
    ::umask(PreviousMask);
    const fs::path KeyFile = Folder / "Alice Example.key";
    const fs::path CertFile = Folder / "Alice Example.crt";
    EXPECT_EQ(ModeOf(KeyFile), 0600u);
    EXPECT_EQ(ModeOf(CertFile), 0644u);

    // The key is found through its paired certificate, as the window finds it.
    TOpenSSLCertPtr Identity = TCertLoader::LoadFromFile(KeyFile.string(), KeyPassword);
    ASSERT_TRUE(Identity->HasPrivateKey());
    ASSERT_TRUE(Identity->HasCertificate());
    EXPECT_EQ(Identity->KeyType(), Case.Family);
    EXPECT_EQ(Identity->GetKeySummary(), Case.KeySummary);
    EXPECT_EQ(Identity->GetDisplayName(), "Alice Example");
    EXPECT_EQ(Identity->GetEmailAddress(), "alice@example.org");
    EXPECT_TRUE(Identity->IsSelfSigned());
    EXPECT_FALSE(Identity->IsCA());
    EXPECT_TRUE(Identity->AllowsKeyUsage(KeyUsageDigitalSignature));
    EXPECT_TRUE(Identity->AllowsKeyUsage(Case.RoleUsageBit));
    EXPECT_FALSE(Identity->AllowsKeyUsage(5)); // keyCertSign
    EXPECT_NE(X509_get0_subject_key_id(Identity->X509Cert()), nullptr);

    // Two years from now, give or take the seconds the test took.
    const auto Expected = std::chrono::system_clock::to_time_t(NowUtc() + NewIdentityLifetime);
    int Days = 0, Seconds = 0;
    TOpenSSLPtr<ASN1_TIME, ASN1_TIME_free> Then(ASN1_TIME_set(nullptr, Expected));
    ASSERT_EQ(ASN1_TIME_diff(&Days, &Seconds, X509_get0_notAfter(Identity->X509Cert()), Then.get()),
              1);
    EXPECT_EQ(Days, 0);
    EXPECT_LT(std::abs(Seconds), 60);
    EXPECT_THAT(ValidUntilText(*Identity),
                testing::MatchesRegex("20[0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:"
                                      "[0-5][0-9] UTC"));

    // Every role, with and without the folder the trust checks would search.
    for (const std::string& Trust : {Folder.Path().string(), (Folder / "missing").string()}) {
        EXPECT_NO_THROW(Identity->ValidateLocalTrust(Trust, TrustRoleRecipient, false));
        EXPECT_NO_THROW(Identity->ValidateLocalTrust(Trust, TrustRoleSender, true));
        EXPECT_NO_THROW(Identity->ValidateLocalTrust(Trust, TrustRoleDecryption, true));
    }
    TOpenSSLCertPtr Certificate = TCertLoader::LoadFromFile(CertFile.string(), "");
    EXPECT_FALSE(Certificate->HasPrivateKey());
    EXPECT_EQ(Certificate->GetCertificateID(), Identity->GetCertificateID());

    // The key itself signs what its certificate verifies.
    const TBytes Data = {1, 2, 3};
    EXPECT_TRUE(Certificate->VerifyData(Data, Identity->SignData(Data)));
}

TEST_P(SelfSignedIdentity, TheKeyOpensOnlyWithItsPassword) {
    WriteNewIdentity({"Alice Example", "", GetParam().Kind}, Prefix, KeyPassword);
    const std::string KeyFile = (Folder / "Alice Example.key").string();
    EXPECT_THAT(ReadFileText(KeyFile), HasSubstr("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    EXPECT_ANY_THROW(TCertLoader::LoadFromFile(KeyFile, "wrong"));
    EXPECT_ANY_THROW(TCertLoader::LoadFromFile(KeyFile, ""));
    EXPECT_TRUE(TCertLoader::LoadFromFile(KeyFile, KeyPassword)->HasPrivateKey());
}

INSTANTIATE_TEST_SUITE_P(Table, SelfSignedIdentity, testing::ValuesIn(KindCases), CaseName);

TEST(SelfSignedIdentityFiles, AKeyWithoutPasswordIsPlainPkcs8) {
    TTestFolder Folder;
    WriteNewIdentity({"Bob", "", TIdentityKeyKind::EcP256}, Folder / "bob", std::nullopt);
    EXPECT_THAT(ReadFileText(Folder / "bob.key"), HasSubstr("-----BEGIN PRIVATE KEY-----"));
    EXPECT_TRUE(TCertLoader::LoadFromFile((Folder / "bob.key").string(), "")->HasPrivateKey());
}

TEST(SelfSignedIdentityFiles, ExistingFilesAreNeverReplaced) {
    TTestFolder Folder;
    for (const std::string Existing : {"bob.key", "bob.crt"}) {
        SCOPED_TRACE(Existing);
        WriteFileText(Folder / Existing, "mine");
        EXPECT_THAT(
            [&] {
                WriteNewIdentity({"Bob", "", TIdentityKeyKind::EcP256}, Folder / "bob", "pw");
            },
            ThrowsMessage<EVarnelError>("Cannot write \"" + (Folder / Existing).string() +
                                        "\": File exists"));
        EXPECT_EQ(ReadFileText(Folder / Existing), "mine");
        fs::remove(Folder / Existing);
        EXPECT_TRUE(fs::is_empty(Folder.Path()));
    }
}

TEST(SelfSignedIdentityFiles, RequestsThatCannotBeCertifiedAreRefused) {
    const std::pair<TIdentityRequest, std::string> Cases[] = {
        {{"", "a@b.org"}, "Enter a name for the identity."},
        {{" \t", ""}, "Enter a name for the identity."},
        {{"Eve\nMallory", ""}, "Enter a name for the identity."},
        {{"Eve", "eve"}, "The e-mail address is not valid."},
        {{"Eve", "eve@"}, "The e-mail address is not valid."},
        {{"Eve", "a@b@c"}, "The e-mail address is not valid."},
        {{"Eve", "eve@example.org, x@y"}, "The e-mail address is not valid."},
    };
    TTestFolder Folder;
    for (const auto& [Request, Message] : Cases) {
        SCOPED_TRACE(Request.Name + " / " + Request.Email);
        EXPECT_THAT([&] { WriteNewIdentity(Request, Folder / "eve", "pw"); },
                    ThrowsMessage<EVarnelError>(Message));
    }
    EXPECT_TRUE(fs::is_empty(Folder.Path()));
}
