// Reading a container costs in proportion to the container: compressed
// entries are bounded before anything is inflated, the manifest entry by the
// size of its payload, the manifest's JSON by its text, and the signing input
// comes from the same parse as the manifest.

#include "container/TTDFManager.h"
#include "container/manifest/ManifestLimits.h"
#include "container/manifest/ManifestProtection.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/zip/ReadManifestText.h"
#include "container/zip/TZipReader.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "support/ContainerEditor.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"
#include "json/JsonParser.h"
#include "json/JsonWriter.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes; sizes in the cases below are written in these units.
constexpr std::uint64_t MiB = 1024 * 1024;
const std::string Password = "correct horse";

// Sizes and compression method of one entry as libzip reports them; Method holds a libzip code
// such as ZIP_CM_STORE or ZIP_CM_DEFLATE.
struct TStat {
    std::uint64_t Size = 0;
    std::uint64_t CompressedSize = 0;
    std::uint16_t Method = 0;
};

// An entry as libzip's directory records it.
TStat StatOf(const fs::path& AArchive, const std::string& AName) {
    int Code = 0;
    // zip_open reports its reason in Code, which is not used; a failure throws with only the
    // archive's path.
    zip_t* Zip = zip_open(AArchive.c_str(), ZIP_RDONLY, &Code);
    if (!Zip)
        throw std::runtime_error("cannot open " + AArchive.string());
    zip_stat_t Stat;
    const bool Found = zip_stat(Zip, AName.c_str(), 0, &Stat) == 0;
    // The handle is discarded before a missing entry throws, so no path out of the function leaves
    // it open; zip_discard writes nothing back.
    zip_discard(Zip);
    if (!Found)
        throw std::runtime_error("no entry " + AName);
    return {Stat.size, Stat.comp_size, Stat.comp_method};
}

// Decryption with the program's temporary folder set to a private one, so
// that whatever it writes there can be seen.
class BoundedReading : public TContainerFilesTest {
protected:
    BoundedReading() : TContainerFilesTest("plain.txt") {}

    fs::path Temp = Folder / "tmp";
    fs::path Metadata = Folder / "notes.txt";
    std::string Content = "The protected text, long enough to be worth compressing. " + Password;
    // An unset TMPDIR is saved as empty, so TearDown unsets it again; a TMPDIR set but empty is
    // likewise unset.
    std::string SavedTmpDir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";

    // TMPDIR is pointed at Temp so whatever the program writes there stays inside the test folder,
    // where the last check of each case can look.
    void SetUp() override {
        fs::create_directories(Temp);
        ::setenv("TMPDIR", Temp.c_str(), 1);
        WriteFileText(Input, Content);
        WriteFileText(Metadata, "unencrypted notes");
    }
    void TearDown() override {
        if (SavedTmpDir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", SavedTmpDir.c_str(), 1);
    }

    // When AWithMetadata is false an empty path goes in place of the notes file.
    void Encrypt(bool AWithMetadata) {
        TTDFManager::EncryptFile(Input.string(), Container.string(), nullptr, nullptr, 1048576,
                                 "UNCLASSIFIED", "USA, FVEY", true, Password, "text/plain", "BEL",
                                 "TECHNICAL", AWithMetadata ? Metadata.string() : "", {});
    }

    // The message, and the most payload bytes reported read.
    std::pair<std::string, std::uint64_t> Decrypt() {
        // Stays 0 when no Reading report arrives, which the payload-bomb case expects.
        std::uint64_t Read = 0;
        // The message is empty when DecryptFile throws nothing; the test below reads an empty
        // message as success.
        std::string Message = ThrownMessage([&] {
            TTDFManager::DecryptFile(
                Container.string(), Output.string(), nullptr, Password,
                [&](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t) {
                    // Only Reading-phase reports count, and max keeps the largest, so a later
                    // smaller report cannot lower it.
                    if (APhase == TProgressPhase::Reading)
                        Read = std::max(Read, ADone);
                });
        });
        return {Message, Read};
    }
};

// Encryption deflates the manifest but stores payload and metadata as they are.
TEST_F(BoundedReading, EncryptionStoresThePayloadAndTheMetadata) {
    Encrypt(true);
    EXPECT_EQ(StatOf(Container, "0.manifest.json").Method, ZIP_CM_DEFLATE);
    EXPECT_EQ(StatOf(Container, "0.payload").Method, ZIP_CM_STORE);
    EXPECT_EQ(StatOf(Container, "0.metadata").Method, ZIP_CM_STORE);
}

// Each case rewrites the container with every entry deflated, optionally replacing one entry
// first.
struct TCompressedCase {
    const char* Name;
    bool WithMetadata;
    std::string Entry;       // the entry replaced, or empty for none
    std::size_t ZeroBytes;   // its new content: this many zero bytes
    bool CountsPayloadBytes; // whether the payload is read at all
    // Builds the expected message from the replaced entry's stat, since its compressed size is
    // known only after the archive is written.
    std::string (*Expected)(const TStat& AReplaced);
};

void PrintTo(const TCompressedCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TCompressedCase CompressedCases[] = {
    {"PayloadDeflatedByAnotherTool", false, "", 0, true,
     [](const TStat&) { return std::string(); }},
    {"MetadataDeflatedByAnotherTool", true, "", 0, true,
     [](const TStat&) { return std::string(); }},
    {"PayloadBomb", false, "0.payload", 4 * MiB, false,
     [](const TStat& AStat) {
         // 4194304 is 4 * MiB, the zero bytes written into the payload entry.
         return "The payload entry \"0.payload\" is compressed and would inflate to 4194304 "
                "bytes from " +
                std::to_string(AStat.CompressedSize) +
                "; encrypted data does not compress, so it is refused.";
     }},
    {"MetadataBomb", true, "0.metadata", 64 * MiB + 1, true,
     [](const TStat&) {
         // 67108865 is 64 * MiB + 1, one byte over the 67108864 the message names.
         return std::string("The metadata entry \"0.metadata\" is compressed and would inflate to "
                            "67108865 bytes; compressed metadata is read only up to 67108864 "
                            "bytes.");
     }},
    // At the bound the metadata is read, and its hash no longer fits.
    {"MetadataAtTheBound", true, "0.metadata", 64 * MiB, true,
     [](const TStat&) { return std::string("Metadata hash validation failed."); }},
};

class CompressedEntry : public BoundedReading,
                        public testing::WithParamInterface<TCompressedCase> {};

TEST_P(CompressedEntry, IsBoundedBeforeItIsInflated) {
    const TCompressedCase& Case = GetParam();
    Encrypt(Case.WithMetadata);
    TZipEntries Entries = ReadZipEntries(Container);
    // EntryOf replaces the named entry's content in place before the archive is written again.
    if (!Case.Entry.empty())
        EntryOf(Entries, Case.Entry) = TBytes(Case.ZeroBytes, 0);
    // Rewrites every entry deflated, unlike the stored payload and metadata that encryption
    // writes.
    WriteZipEntries(Container, Entries, /*ADeflateAll=*/true);

    const auto [Message, PayloadBytesRead] = Decrypt();
    // With no replaced entry a default TStat is passed; the expected-message functions for those
    // cases ignore it.
    EXPECT_EQ(Message, Case.Expected(Case.Entry.empty() ? TStat{} : StatOf(Container, Case.Entry)));
    if (Message.empty()) {
        EXPECT_EQ(TextOf(ReadFileBytes(Output)), Content);
    } else {
        // A refused container must leave no output file behind.
        EXPECT_FALSE(fs::exists(Output));
    }
    // In the payload-bomb case the refusal must come before any payload byte is reported read.
    if (!Case.CountsPayloadBytes) {
        EXPECT_EQ(PayloadBytesRead, 0u) << "nothing of the payload may be inflated";
    }
    EXPECT_TRUE(fs::is_empty(Temp)) << "no copy may remain in the temporary folder";
}

INSTANTIATE_TEST_SUITE_P(Container, CompressedEntry, testing::ValuesIn(CompressedCases), CaseName);

// One container holding a manifest and possibly a payload, and whether the manifest's size is
// accepted.
struct TManifestSizeCase {
    const char* Name;
    std::optional<std::size_t> PayloadBytes; // nothing: no payload entry
    bool PayloadDeflated;
    std::size_t ManifestBytes;
    bool Accepted;
};

void PrintTo(const TManifestSizeCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// The manifest limit with no payload counted: 4 MiB.
constexpr std::size_t Margin = 4 * MiB;

// The limit grows by 100 bytes per started MiB of payload: a 1-byte payload starts one MiB, giving
// Margin + 100; MiB + 1 bytes start two, giving Margin + 200.
const TManifestSizeCase ManifestSizeCases[] = {
    {"NoPayloadAtTheMargin", std::nullopt, false, Margin, true},
    {"NoPayloadOneOver", std::nullopt, false, Margin + 1, false},
    {"OneBytePayloadAllowsOneHundredMore", 1, false, Margin + 100, true},
    {"OneBytePayloadOneOver", 1, false, Margin + 101, false},
    {"PayloadOfOneMiBAndOneByte", MiB + 1, false, Margin + 200, true},
    {"PayloadOfOneMiBAndOneByteOneOver", MiB + 1, false, Margin + 201, false},
    // Three MiB of zeros deflate to a few KiB: the limit counts those.
    {"DeflatedPayloadCountsItsStoredBytes", 3 * MiB, true, Margin + 101, false},
};

class ManifestSize : public testing::TestWithParam<TManifestSizeCase> {};

TEST_P(ManifestSize, IsLimitedByThePayloadEntry) {
    const TManifestSizeCase& Case = GetParam();
    TTestFolder Folder;
    const fs::path Archive = Folder / "c.tdf";
    // The manifest is only spaces; its size alone is under test.
    TZipEntries Entries{{"0.manifest.json", TBytes(Case.ManifestBytes, ' ')}};
    if (Case.PayloadBytes)
        Entries.emplace_back("0.payload", TBytes(*Case.PayloadBytes, 0));
    // PayloadDeflated is passed as ADeflateAll, so when true the manifest is deflated too.
    WriteZipEntries(Archive, Entries, Case.PayloadDeflated);
    const TZipReader Reader(Archive);
    if (Case.Accepted) {
        EXPECT_EQ(ReadManifestText(Reader).size(), Case.ManifestBytes);
        return;
    }
    // The payload is counted by its compressed size as stored, not its inflated size.
    const std::uint64_t PayloadCounted =
        Case.PayloadBytes ? StatOf(Archive, "0.payload").CompressedSize : 0;
    // Rounds the payload up to started MiB: for MiB + 1 bytes, (2 * MiB) / MiB = 2, so the limit
    // is Margin + 200.
    const std::uint64_t Limit = Margin + 100 * ((PayloadCounted + MiB - 1) / MiB);
    EXPECT_EQ(ThrownMessage([&] { ReadManifestText(Reader); }),
              "Manifest entry \"0.manifest.json\" is too large for its container: " +
                  std::to_string(Case.ManifestBytes) + " bytes, at most " + std::to_string(Limit) +
                  " beside a payload of " + std::to_string(PayloadCounted) + " bytes.");
}

INSTANTIATE_TEST_SUITE_P(Container, ManifestSize, testing::ValuesIn(ManifestSizeCases), CaseName);

TEST(ManifestSizeLimit, GrowsByOneHundredBytesPerStartedMiB) {
    // With no payload the limit is Margin, 4194304 bytes.
    EXPECT_EQ(ManifestSizeLimit(0), 4194304u);
    EXPECT_EQ(ManifestSizeLimit(MiB), 4194404u);
    EXPECT_EQ(ManifestSizeLimit(MiB + 1), 4194504u);
    // 300 GiB is 307200 MiB, each adding 100 bytes: 30720000 over Margin.
    EXPECT_EQ(ManifestSizeLimit(300ull * 1024 * MiB), 4194304u + 30720000u);
    // At the top of the range the limit must still grow, so rounding the MiB count up must not
    // wrap around.
    EXPECT_GT(ManifestSizeLimit(~0ull), ManifestSizeLimit(~0ull >> 1));
}

// A JSON text of zeros padded with spaces, and the message the parser is expected to throw, empty
// when the text is accepted.
struct TValueBudgetCase {
    const char* Name;
    std::size_t TextBytes; // the text: an array of zeros padded with spaces
    std::size_t Zeros;
    std::string Expected;
};

void PrintTo(const TValueBudgetCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// 4096 values plus one per 3 bytes of text: 80001 bytes allow 30763 values,
// the array and 30762 zeros; 80000 bytes allow one fewer.
const TValueBudgetCase ValueBudgetCases[] = {
    {"ExactlyTheBudget", 80001, 30762, ""},
    {"OneValueOver", 80001, 30763,
     "Manifest JSON holds more values than its size allows (more than 30763 in 80001 bytes)."},
    {"OneByteShort", 80000, 30762,
     "Manifest JSON holds more values than its size allows (more than 30762 in 80000 bytes)."},
    {"SmallTextsGetTheAllowance", 6001, 3000, ""},
};

class ManifestValueBudget : public testing::TestWithParam<TValueBudgetCase> {};

// The text is "[0", then ",0" for each further zero, then "]": Zeros zeros take 2 * Zeros + 1
// bytes, e.g. 30762 zeros take 61525 of the 80001 bytes.
TEST_P(ManifestValueBudget, RefusesATextOfTinyValues) {
    const TValueBudgetCase& Case = GetParam();
    std::string Text = "[0";
    for (std::size_t Index = 1; Index < Case.Zeros; ++Index)
        Text += ",0";
    Text += "]";
    // Padding may only lengthen the text; a text already over TextBytes would be cut by resize.
    ASSERT_LE(Text.size(), Case.TextBytes);
    Text.resize(Case.TextBytes, ' ');
    std::string Message;
    std::optional<TJsonValue> Root;
    // Root is set only when parsing returns, so a thrown message leaves it empty.
    Message = ThrownMessage([&] { Root = ParseManifestJson(Text); });
    EXPECT_EQ(Message, Case.Expected);
    EXPECT_EQ(Root.has_value(), Case.Expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Manifest, ManifestValueBudget, testing::ValuesIn(ValueBudgetCases),
                         CaseName);

// The densest text the writer makes: empty label items and empty access
// entries, each a value in 3 bytes.
TEST(ManifestValueBudget, WhatTheWriterWritesReadsBack) {
    // 30000 entries each in rel, cat and keyAccess, written by ToJson and read back by FromJson,
    // must give an equal manifest.
    TVarnelManifest Manifest;
    Manifest.oLABEL.rel.assign(30000, "");
    Manifest.oLABEL.cat.assign(30000, "A");
    Manifest.encryptionInformation.keyAccess.resize(30000);
    EXPECT_EQ(TVarnelManifest::FromJson(Manifest.ToJson()), Manifest);
}

// The signing input as it was built before: the parsed text with the
// signature value removed, written out, read again and canonicalized.
TBytes SigningInputWrittenAndReadAgain(const std::string& AText) {
    // Removes sig only from a top-level rootSignature that is an object; a rootSignature of any
    // other type, or one nested deeper, is left as it is.
    std::optional<TJsonValue> Root = ParseJson(AText);
    if (TJsonValue* Signature = Root->Find("rootSignature"); Signature && Signature->IsObject())
        Signature->Remove("sig");
    return TTDFCryptoEngine::GetCanonicalJSON(WriteCompactAsciiJson(*Root).value());
}

TEST(SigningInput, FromTheTreeEqualsTheTextWrittenAndReadAgain) {
    // The texts cover escaped and non-ASCII strings, a number with a trailing zero and negative
    // zero, a rootSignature with no sig or one that is not an object, and a nested rootSignature.
    const char* Texts[] = {
        R"({"rootSignature":{"alg":"HS256","sig":"abc"},"payload":{"sig":"kept"}})",
        R"({"z\u00e9":"\ud83d\ude00\/\u0000","rootSignature":{"sig":1,"kid":"K"},"a":[1.50,-0]})",
        R"({"oLABEL":{"class":"stray"},"rootSignature":{"alg":"ES256"},"assertions":{}})",
        R"({"rootSignature":"not an object","sig":"root level is kept"})",
        R"({"b":{"rootSignature":{"sig":"nested is kept"}},"rootSignature":{}})",
    };
    for (const char* Text : Texts) {
        // The signing input is built both from the text and from its parsed tree, and each must
        // match the written-and-read-again result.
        EXPECT_EQ(BuildSigningInput(Text), SigningInputWrittenAndReadAgain(Text)) << Text;
        std::optional<TJsonValue> Root = ParseJson(Text);
        EXPECT_EQ(SigningInputOf(*Root, 0), SigningInputWrittenAndReadAgain(Text)) << Text;
    }
}

// The top-level oLABEL here is stray: the manifest takes its label from assertions.oLABEL, while
// the signing input still comes from the whole text.
TEST(SigningInput, ReadProtectedManifestTakesItBeforeTheStrayLabelIsDropped) {
    const std::string Text = R"({"oLABEL":{"class":"stray"},"rootSignature":{"sig":"s"},)"
                             R"("assertions":{"oLABEL":{"class":"R"}}})";
    TProtectedManifest Read = ReadProtectedManifest(Text);
    EXPECT_EQ(Read.SigningInput, BuildSigningInput(Text));
    EXPECT_EQ(Read.Manifest.oLABEL.class_, "R");
    EXPECT_EQ(Read.Manifest.rootSignature.sig, "s");
    // "[]" is expected to fail for want of assertions.oLABEL, while the unfinished "{" is expected
    // to fail as a root that is not an object.
    EXPECT_EQ(ThrownMessage([] { ReadProtectedManifest("[]"); }),
              "Varnel manifest is missing assertions.oLABEL.");
    EXPECT_EQ(ThrownMessage([] { ReadProtectedManifest("{"); }),
              "Manifest JSON root is not an object.");
}

} // namespace
