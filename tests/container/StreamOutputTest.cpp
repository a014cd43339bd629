// Results written to a stream (standard output) cannot be taken back: a
// restored file reaches it only segment by authenticated segment, and a
// container only once complete.

#include "container/TTDFManager.h"
#include "platform/Error.h"
#include "platform/TFile.h"
#include "support/ContainerEditor.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;

namespace {

const std::string Password = "stream password";

void Encrypt(const fs::path& AInput, const TOutputTarget& AOutput, std::int32_t ASegmentSize) {
    TTDFManager::EncryptFile(AInput.string(), "named.bin", AOutput, nullptr, nullptr, ASegmentSize,
                             "UNCLASSIFIED", "USA, FVEY", true, Password, "", "BEL", "TECHNICAL",
                             "", {});
}

// A file written the way standard output is.
TFile StreamTo(const fs::path& APath) {
    return TFile::AdoptStream(::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                              "standard output");
}

} // namespace

// Segments too large to hold in memory are otherwise inflated before their
// tag is checked; toward a stream they must wait for it.
TEST(StreamOutput, ALargeSegmentReachesAStreamOnlyOnceAuthenticated) {
    TTestFolder Folder;
    const TBytes Content = PseudoRandomBytes(12 << 20, 11);
    WriteFileBytes(Folder / "in", Content);
    const fs::path Container = Folder / "c.tdf";
    Encrypt(Folder / "in", TOutputTarget{Container.string()}, 16 << 20);
    EXPECT_NE(ManifestTextOf(Container).find("\"fileName\":\"named.bin\""), std::string::npos);

    const fs::path Out = Folder / "out";
    {
        TFile Stream = StreamTo(Out);
        TTDFManager::DecryptFile(Container.string(), TOutputTarget{"standard output", &Stream},
                                 nullptr, Password);
    }
    EXPECT_EQ(ReadFileBytes(Out), Content);

    // The last ciphertext byte of the one segment changed.
    TZipEntries Entries = ReadZipEntries(Container);
    TBytes& Payload = EntryOf(Entries, "0.payload");
    Payload.at(Payload.size() - 17) ^= 0x01;
    WriteZipEntries(Container, Entries);
    TFile Stream = StreamTo(Out);
    EXPECT_THAT(
        [&] {
            TTDFManager::DecryptFile(Container.string(), TOutputTarget{"standard output", &Stream},
                                     nullptr, Password);
        },
        ThrowsMessage<EVarnelError>("Payload hash validation failed."));
    EXPECT_EQ(fs::file_size(Out), 0u);
}

TEST(StreamOutput, AContainerGoesToAStreamWhole) {
    TTestFolder Folder;
    const TBytes Content = PseudoRandomBytes(3 << 20, 12);
    WriteFileBytes(Folder / "in", Content);
    {
        TFile Stream = StreamTo(Folder / "c.tdf");
        Encrypt(Folder / "in", TOutputTarget{"standard output", &Stream}, 1 << 20);
    }
    TTDFManager::DecryptFile((Folder / "c.tdf").string(), (Folder / "out").string(), nullptr,
                             Password);
    EXPECT_EQ(ReadFileBytes(Folder / "out"), Content);
    EXPECT_NE(ManifestTextOf(Folder / "c.tdf").find("\"fileName\":\"named.bin\""),
              std::string::npos);

    // A failure leaves the stream without a byte.
    TFile Stream = StreamTo(Folder / "none.tdf");
    EXPECT_THAT(
        [&] {
            Encrypt(Folder / "missing", TOutputTarget{"standard output", &Stream}, 1 << 20);
        },
        ThrowsMessage<EVarnelError>(::testing::HasSubstr("missing")));
    EXPECT_EQ(fs::file_size(Folder / "none.tdf"), 0u);
}
