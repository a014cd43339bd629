/*
 * Tests the container writer and the ZIP reader, using libzip as an independent reader and
 * hand-edited archive bytes as input. The PackageTest fixture writes a payload that starts with
 * "PAYLOAD-MARK" and a metadata file, and Pack builds a container from them. Tamper rewrites the
 * container's bytes through helpers that find entries by walking central directory headers.
 * Writing tests check entry order, methods, times and progress, and that a failure leaves the
 * target and the folder unchanged. Reading tests check name lookup, CRC checks on every read path,
 * size limits, ZIP64 and the refusal of non-archives.
 */
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TempFile.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Independent view of an archive through libzip itself ----------------

struct TZipEntryView {
    // Method and Encryption are libzip's method codes, Crc and Mtime come from the archive's
    // records, and Data holds the fully read, decompressed contents.
    std::string Name;
    std::uint16_t Method = 0;
    std::uint16_t Encryption = 0;
    std::uint32_t Crc = 0;
    std::time_t Mtime = 0;
    TBytes Data;
};

// zip_discard frees the archive without writing anything. Read-only handles, and handles left
// behind by a failed write, are therefore released without changing the file.
struct TZipCloser {
    void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

TZip OpenWithLibzip(const fs::path& APath, int AFlags) {
    int Code = 0;
    // On failure libzip stores its error code in Code; only the path goes into the thrown message.
    TZip Zip(zip_open(APath.c_str(), AFlags, &Code));
    if (!Zip)
        throw std::runtime_error("libzip cannot open " + APath.string());
    return Zip;
}

std::vector<TZipEntryView> ListWithLibzip(const fs::path& APath) {
    // ZIP_CHECKCONS asks libzip for extra consistency checks, so a structurally wrong container
    // fails here even where the reader under test would accept it.
    TZip Zip = OpenWithLibzip(APath, ZIP_RDONLY | ZIP_CHECKCONS);
    std::vector<TZipEntryView> Entries;
    // Entries come back in central directory order, which the layout test relies on.
    for (zip_int64_t I = 0; I < zip_get_num_entries(Zip.get(), 0); ++I) {
        zip_stat_t St;
        EXPECT_EQ(zip_stat_index(Zip.get(), I, 0, &St), 0);
        TZipEntryView E{St.name, St.comp_method, St.encryption_method, St.crc, St.mtime, {}};
        // St.size is the uncompressed size, so Data ends up holding the inflated contents.
        E.Data.resize(St.size);
        zip_file_t* F = zip_fopen_index(Zip.get(), I, 0);
        EXPECT_NE(F, nullptr);
        // A short or failed read shows up as a failed expectation rather than an exception, so one
        // bad entry does not stop the listing.
        EXPECT_EQ(zip_fread(F, E.Data.data(), E.Data.size()), static_cast<zip_int64_t>(St.size));
        zip_fclose(F);
        Entries.push_back(std::move(E));
    }
    return Entries;
}

struct TZipInput {
    std::string Name;
    std::string Data;
    zip_int32_t Method;
};

// Builds archives the package writer would never produce (odd names, other
// methods), to test the reading rules on their own.
void WriteWithLibzip(const fs::path& APath, const std::vector<TZipInput>& AEntries) {
    TZip Zip = OpenWithLibzip(APath, ZIP_CREATE | ZIP_TRUNCATE);
    for (const TZipInput& E : AEntries) {
        // A buffer source with freep 0 only borrows E.Data. The data stays alive because AEntries
        // outlives the zip_close below, which reads it.
        zip_source_t* S = zip_source_buffer(Zip.get(), E.Data.data(), E.Data.size(), 0);
        zip_int64_t I = zip_file_add(Zip.get(), E.Name.c_str(), S, 0);
        ASSERT_GE(I, 0) << zip_strerror(Zip.get());
        // Methods are set for each entry, so a fixture can mix stored and deflated entries.
        ASSERT_EQ(zip_set_file_compression(Zip.get(), I, E.Method, 0), 0);
    }
    // zip_close writes and frees the archive when it succeeds, so the handle is then released from
    // the unique_ptr to keep zip_discard away from freed memory. If it fails, the assertion
    // returns and the still-owned handle is discarded.
    ASSERT_EQ(zip_close(Zip.get()), 0) << zip_strerror(Zip.get());
    (void)Zip.release();
}

// ---- Byte surgery on archive files ----------------------------------------

std::size_t FindBytes(const TBytes& AHaystack, std::string_view ANeedle, std::size_t AFrom = 0) {
    // Throwing when the bytes are absent makes a tamper step fail loudly instead of editing some
    // other offset.
    auto It = std::search(AHaystack.begin() + static_cast<std::ptrdiff_t>(AFrom), AHaystack.end(),
                          ANeedle.begin(), ANeedle.end());
    if (It == AHaystack.end())
        throw std::runtime_error("bytes not found: " + std::string(ANeedle));
    return static_cast<std::size_t>(It - AHaystack.begin());
}

// Overwrites every occurrence in place, which includes both the local and the central copy of a
// name. The file size stays the same only when both strings have equal length, as in every use
// here, so all header offsets remain valid.
void ReplaceAll(TBytes& ABytes, std::string_view AFrom, std::string_view ATo) {
    auto It = ABytes.begin();
    while ((It = std::search(It, ABytes.end(), AFrom.begin(), AFrom.end())) != ABytes.end())
        It = std::copy(ATo.begin(), ATo.end(), It);
}

// Little-endian read. The top byte is widened to 32 bits before the shift by 24, since shifting
// the int-promoted byte that far could pass the int range.
std::uint32_t Le32(const TBytes& A, std::size_t At) {
    return A[At] | (A[At + 1] << 8) | (A[At + 2] << 16) | (std::uint32_t(A[At + 3]) << 24);
}
std::uint16_t Le16(const TBytes& A, std::size_t At) {
    return static_cast<std::uint16_t>(A[At] | (A[At + 1] << 8));
}
void PutLe32(TBytes& A, std::size_t At, std::uint32_t V) {
    for (int I = 0; I < 4; ++I)
        A[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}
// Appends the lowest ABytes bytes of V, lowest first, so AppendLe(A, 45, 2) adds 0x2D then 0x00.
void AppendLe(TBytes& A, std::uint64_t V, int ABytes) {
    for (int I = 0; I < ABytes; ++I)
        A.push_back(static_cast<std::uint8_t>(V >> (8 * I)));
}

// Offset of the first data byte of the entry whose local header starts at AHeader.
std::size_t LocalDataOffset(const TBytes& A, std::size_t AHeader) {
    // A local header has 30 fixed bytes, then the name, whose length sits at offset 26, and the
    // extra field, whose length sits at offset 28. For example, a header at 0 with a 9-byte name
    // and no extra field puts the data at 39.
    return AHeader + 30 + Le16(A, AHeader + 26) + Le16(A, AHeader + 28);
}

std::size_t CentralHeaderOf(const TBytes& A, std::string_view AName) {
    // Walks the central directory signatures from the start of the file; each header's name length
    // sits at offset 28 and the name begins at 46. When no header matches, FindBytes throws, which
    // ends the loop.
    for (std::size_t At = FindBytes(A, "PK\x01\x02");; At = FindBytes(A, "PK\x01\x02", At + 4))
        if (std::string(A.begin() + At + 46, A.begin() + At + 46 + Le16(A, At + 28)) == AName)
            return At;
}

// First data byte and stored length of an entry, found through the directory.
std::size_t EntryDataOffset(const TBytes& A, std::string_view AName) {
    // Offset 42 of a central header holds the local header offset, so the data is found through
    // the directory the way a reader finds it, not by searching.
    return LocalDataOffset(A, Le32(A, CentralHeaderOf(A, AName) + 42));
}
std::uint32_t EntryStoredSize(const TBytes& A, std::string_view AName) {
    // Offset 20 of a central header holds the compressed size, which for a stored entry equals the
    // data length.
    return Le32(A, CentralHeaderOf(A, AName) + 20);
}

// Concatenation lets the fixture build the payload as the marker followed by random bytes.
TBytes operator+(TBytes A, const TBytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// One stored entry written the ZIP64 way (sizes and offsets only in the ZIP64
// extra fields and end records), as writers do for entries beyond 4 GiB.
TBytes Zip64Archive(const std::string& AName, const std::string& AData) {
    // The CRC of the raw data goes into both headers. The tamper step of the ZIP64 test relies on
    // the reader still checking it.
    const auto Crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(AData.data()), AData.size()));
    // One lambda writes both headers because they share most fields. The central header adds
    // "version made by", the comment length, disk, attributes and the local header offset.
    auto Header = [&](TBytes& A, bool ACentral) {
        AppendLe(A, ACentral ? 0x02014b50 : 0x04034b50, 4);
        if (ACentral)
            AppendLe(A, 45, 2);                     // version made by
        for (std::uint64_t V : {45, 0, 0, 0, 0x21}) // needed, flags, stored, time, date
            AppendLe(A, V, 2);
        AppendLe(A, Crc, 4);
        // 0xFFFFFFFF in both 32-bit size fields tells a reader to take the real sizes from the
        // ZIP64 extra field.
        AppendLe(A, 0xFFFFFFFF, 4);
        AppendLe(A, 0xFFFFFFFF, 4);
        AppendLe(A, AName.size(), 2);
        // Extra-field lengths include the 4-byte field header: 20 is 4 plus two 8-byte sizes in
        // the local header, and 28 is 4 plus 24 in the central header, where the offset follows
        // the sizes.
        AppendLe(A, ACentral ? 28 : 20, 2);
        if (ACentral) {
            AppendLe(A, 0, 2 + 2 + 2);  // comment, disk, internal attributes
            AppendLe(A, 0, 4);          // external attributes
            AppendLe(A, 0xFFFFFFFF, 4); // local header offset
        }
        A.insert(A.end(), AName.begin(), AName.end());
        // Header ID 0x0001 marks the ZIP64 extended information field.
        AppendLe(A, 0x0001, 2);
        AppendLe(A, ACentral ? 24 : 16, 2);
        AppendLe(A, AData.size(), 8);
        AppendLe(A, AData.size(), 8);
        if (ACentral)
            AppendLe(A, 0, 8); // local header offset
    };
    TBytes A;
    Header(A, false);
    A.insert(A.end(), AData.begin(), AData.end());
    const std::uint64_t CentralAt = A.size();
    Header(A, true);
    const std::uint64_t CentralSize = A.size() - CentralAt, EndAt = A.size();
    // The ZIP64 end of central directory record follows. Its size field, 44, counts the bytes that
    // come after that field.
    AppendLe(A, 0x06064b50, 4);
    AppendLe(A, 44, 8);
    AppendLe(A, 45, 2);
    AppendLe(A, 45, 2);
    AppendLe(A, 0, 8); // disk numbers
    // The entry counts on this disk and in total, both 1, come first, then the directory's size
    // and its start.
    AppendLe(A, 1, 8);
    AppendLe(A, 1, 8);
    AppendLe(A, CentralSize, 8);
    AppendLe(A, CentralAt, 8);
    // The ZIP64 locator points back to the ZIP64 end record at EndAt; the last value, 1, is the
    // total number of disks.
    AppendLe(A, 0x07064b50, 4);
    AppendLe(A, 0, 4);
    AppendLe(A, EndAt, 8);
    AppendLe(A, 1, 4);
    // The classic end record comes last, with 0xFFFF counts and 0xFFFFFFFF size and offset, which
    // send a reader to the ZIP64 record. The final 0 is an empty comment length.
    AppendLe(A, 0x06054b50, 4);
    AppendLe(A, 0, 4);
    AppendLe(A, 0xFFFF, 2);
    AppendLe(A, 0xFFFF, 2);
    AppendLe(A, 0xFFFFFFFF, 4);
    AppendLe(A, 0xFFFFFFFF, 4);
    AppendLe(A, 0, 2);
    return A;
}

// ---- Fixture ----------------------------------------------------------------

const std::string SampleManifest =
    R"({"payload":{"type":"reference","url":"0.payload","protocol":"zip"},"note":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})";

class PackageTest : public TContainerFilesTest {
protected:
    // The base fixture receives the payload file name and provides the Folder, Input and Container
    // paths used throughout.
    PackageTest() : TContainerFilesTest("payload.bin") {}

    fs::path Metadata = Folder / "meta.xml";
    // The payload is the 12-byte marker plus 5000 pseudo-random bytes, 5012 in all. The marker
    // lets tests find the stored payload in the raw archive, and the size reappears in the
    // in-memory limit messages below.
    TBytes PayloadBytes = BytesOf("PAYLOAD-MARK") + PseudoRandomBytes(5000, 7);
    TBytes MetadataBytes = BytesOf("<meta>METADATA-MARK</meta>");

    void SetUp() override {
        WriteFileBytes(Input, PayloadBytes);
        WriteFileBytes(Metadata, MetadataBytes);
    }

    // An empty path means no metadata entry is written.
    void Pack(bool AWithMetadata = true, std::string_view AManifest = SampleManifest) {
        TVarnelContainer::CreatePackage(Input, AManifest, Container,
                                        AWithMetadata ? Metadata : fs::path());
    }

    // Names are sorted so that listings compare equal whatever order the directory iteration
    // gives.
    std::vector<std::string> FolderListing() const {
        std::vector<std::string> Names;
        for (const auto& E : fs::directory_iterator(Folder.Path()))
            Names.push_back(E.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    // Reads the whole container, edits it in memory and writes it back over the same path.
    void Tamper(const std::function<void(TBytes&)>& AEdit) {
        TBytes Bytes = ReadFileBytes(Container);
        AEdit(Bytes);
        WriteFileBytes(Container, Bytes);
    }
};

} // namespace

// ---- Writing ----------------------------------------------------------------

struct TLayoutCase {
    const char* Label;
    bool WithMetadata;
    std::string Manifest;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TLayoutCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Label;
}

class PackageLayout : public PackageTest, public ::testing::WithParamInterface<TLayoutCase> {};

// Entries must come in the order manifest, payload, metadata. The manifest is always deflated,
// even when empty or tiny, while payload and metadata are stored, which is why the payload marker
// can be found in the raw file. Exactly three files remain: payload, metadata and container.
TEST_P(PackageLayout, EntriesInOrderWithTheirMethodsAndExactContents) {
    const TLayoutCase& C = GetParam();
    Pack(C.WithMetadata, C.Manifest);

    std::vector<TZipEntryView> Entries = ListWithLibzip(Container);
    std::vector<std::string> Names;
    for (const auto& E : Entries)
        Names.push_back(E.Name);
    std::vector<std::string> Expected{"0.manifest.json", "0.payload"};
    if (C.WithMetadata)
        Expected.push_back("0.metadata");
    ASSERT_EQ(Names, Expected);

    EXPECT_EQ(Entries[0].Method, ZIP_CM_DEFLATE);
    EXPECT_EQ(TextOf(Entries[0].Data), C.Manifest);
    EXPECT_EQ(Entries[1].Method, ZIP_CM_STORE);
    EXPECT_EQ(Entries[1].Data, PayloadBytes);
    if (C.WithMetadata) {
        EXPECT_EQ(Entries[2].Method, ZIP_CM_STORE);
        EXPECT_EQ(Entries[2].Data, MetadataBytes);
    }
    for (const auto& E : Entries)
        EXPECT_EQ(E.Encryption, ZIP_EM_NONE) << E.Name;
    // Stored means the raw bytes sit in the file as they are.
    EXPECT_NO_THROW(FindBytes(ReadFileBytes(Container), "PAYLOAD-MARK"));
    EXPECT_EQ(FolderListing().size(), 3u) << "no temporary file may remain";
}

// The empty and the 300001-byte manifests check that the deflated entry reads back exactly at both
// extremes of size.
const TLayoutCase LayoutCases[] = {
    {"WithMetadata", true, SampleManifest},
    {"WithoutMetadata", false, SampleManifest},
    {"TinyManifestStillDeflated", false, "{}"},
    {"EmptyManifest", true, ""},
    {"LargeManifest", true, std::string(300000, 'x') + "}"},
};

INSTANTIATE_TEST_SUITE_P(Package, PackageLayout, ::testing::ValuesIn(LayoutCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

// ---- Packaging around a payload already in place ------------------------------

// True when files in AFolder can get space inserted at their start.
bool CanInsertAtStart(const fs::path& AFolder) {
    // FALLOC_FL_INSERT_RANGE needs a block-aligned offset and length and an offset inside the
    // file. The probe is therefore 8192 bytes and inserts 4096 bytes at offset 0. On a filesystem
    // without support, fallocate fails.
    const fs::path Probe = AFolder / "insert-probe";
    WriteFileBytes(Probe, TBytes(8192, 1));
    const int Handle = ::open(Probe.c_str(), O_RDWR);
    const bool Can = Handle >= 0 && ::fallocate(Handle, FALLOC_FL_INSERT_RANGE, 0, 4096) == 0;
    if (Handle >= 0)
        ::close(Handle);
    fs::remove(Probe);
    return Can;
}

// Encryption writes the payload into a temporary file beside the container
// and turns that file into the container; the result must not differ from a
// container packaged by copying.
class PackageInPlace : public PackageTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    void PackInPlace(const fs::path& AFolder, const fs::path& AOutput) {
        // The temporary file holds the payload bytes. The caller computes their CRC and hands it
        // to PackageInPlace together with the file.
        TTempFile Temp(AFolder, ".varnel-package-");
        Temp.File().Write(PayloadBytes);
        const auto Crc =
            static_cast<std::uint32_t>(crc32_z(0, PayloadBytes.data(), PayloadBytes.size()));
        TVarnelContainer::PackageInPlace(Temp, Crc, GetParam().Manifest, AOutput,
                                         GetParam().WithMetadata ? Metadata : fs::path());
    }

    // Mtime is left out of the comparison; names, methods, CRCs and contents must match the copied
    // package entry by entry.
    void ExpectSameEntriesAsCopying(const fs::path& AContainer) {
        TVarnelContainer::CreatePackage(Input, GetParam().Manifest, Container,
                                        GetParam().WithMetadata ? Metadata : fs::path());
        std::vector<TZipEntryView> Copied = ListWithLibzip(Container);
        std::vector<TZipEntryView> InPlace = ListWithLibzip(AContainer);
        ASSERT_EQ(InPlace.size(), Copied.size());
        for (std::size_t I = 0; I < Copied.size(); ++I) {
            EXPECT_EQ(InPlace[I].Name, Copied[I].Name);
            EXPECT_EQ(InPlace[I].Method, Copied[I].Method);
            EXPECT_EQ(InPlace[I].Crc, Copied[I].Crc);
            EXPECT_EQ(InPlace[I].Data, Copied[I].Data);
        }
    }
};

TEST_P(PackageInPlace, GivesTheEntriesOfACopiedPackageWithoutMovingThePayload) {
    // A length of 3 * 4096 + 77 ends in the middle of a block, so the last block is only partly
    // filled.
    PayloadBytes = PseudoRandomBytes(3 * 4096 + 77, 4);
    WriteFileBytes(Input, PayloadBytes);
    const fs::path InPlace = Folder / "in-place.tdf";
    PackInPlace(Folder.Path(), InPlace);
    ExpectSameEntriesAsCopying(InPlace);
    // payload.bin.tdf is the copied container written by ExpectSameEntriesAsCopying. No
    // ".varnel-package-" file may remain.
    const std::vector<std::string> Expected{"in-place.tdf", "meta.xml", "payload.bin",
                                            "payload.bin.tdf"};
    EXPECT_EQ(FolderListing(), Expected) << "the payload file became the container";
    // Only where insertion works is the payload expected at a multiple of 4096, which means the
    // headers went in before the payload and the payload itself was not copied.
    if (CanInsertAtStart(Folder.Path())) {
        EXPECT_EQ(EntryDataOffset(ReadFileBytes(InPlace), "0.payload") % 4096, 0u)
            << "the payload stays where it was written, in whole blocks";
    }
}

TEST_P(PackageInPlace, FallsBackToCopyingWhereSpaceCannotBeInserted) {
    // The test needs a folder where insertion fails, so it runs only when /dev/shm exists and
    // refuses the probe.
    if (!fs::is_directory("/dev/shm") || CanInsertAtStart("/dev/shm"))
        GTEST_SKIP() << "needs a tmpfs at /dev/shm";
    TTempFolder Shm("/dev/shm", "varnel-test-");
    const fs::path Copied = Shm.Path() / "copied.tdf";
    PackInPlace(Shm.Path(), Copied);
    ExpectSameEntriesAsCopying(Copied);
    // Only copied.tdf remains, so the temporary payload file is gone after the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(Shm.Path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Package, PackageInPlace, ::testing::ValuesIn(LayoutCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

TEST_F(PackageTest, ReplacesAnExistingFileEntirely) {
    // A shorter result than this 200000-byte file proves the target was replaced, not overwritten
    // in place with old bytes left at its end.
    WriteFileBytes(Container, PseudoRandomBytes(200000, 3)); // larger than the new container
    Pack(false);
    EXPECT_LT(fs::file_size(Container), 200000u);
    EXPECT_EQ(ListWithLibzip(Container).size(), 2u);
}

TEST_F(PackageTest, OutputMayBeThePayloadFileItself) {
    // The archive is built aside, so the source is still whole while it is read.
    TVarnelContainer::CreatePackage(Input, SampleManifest, Input, {});
    std::vector<TZipEntryView> Entries = ListWithLibzip(Input);
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(Entries[1].Data, PayloadBytes);
}

TEST_F(PackageTest, ManifestIsDatedNowAndStoredEntriesKeepTheirFileTimes) {
    const std::time_t Packaged = 1623760496; // even seconds: ZIP times have 2 s steps
    const std::time_t PayloadTime = 1500000000, MetadataTime = 1400000000;
    // The injected clock fixes the manifest's time. utimensat then gives the payload and the
    // metadata their own times, so all three differ.
    SetClockForTesting([&] { return std::chrono::system_clock::from_time_t(Packaged); });
    for (auto [Path, Time] : {std::pair{Input, PayloadTime}, std::pair{Metadata, MetadataTime}}) {
        struct timespec Times[2] = {{Time, 0}, {Time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
    }
    Pack(true);
    SetClockForTesting({});

    std::vector<TZipEntryView> Entries = ListWithLibzip(Container);
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_EQ(Entries[0].Mtime, Packaged);
    EXPECT_EQ(Entries[1].Mtime, PayloadTime);
    EXPECT_EQ(Entries[2].Mtime, MetadataTime);
}

TEST_F(PackageTest, ReportsPackagingProgressUpToTheTotal) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Reports;
    TVarnelContainer::CreatePackage(
        Input, SampleManifest, Container, Metadata,
        [&](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
            EXPECT_EQ(APhase, TProgressPhase::Packaging);
            Reports.emplace_back(ADone, ATotal);
        });
    // The total counts the manifest, payload and metadata bytes. Pairs sort by Done first, so
    // is_sorted means Done never goes back.
    const std::uint64_t Total = SampleManifest.size() + PayloadBytes.size() + MetadataBytes.size();
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back(), std::make_pair(Total, Total));
    EXPECT_TRUE(std::is_sorted(Reports.begin(), Reports.end()));
}

TEST_F(PackageTest, AProgressFunctionThatThrowsStopsPackagingCleanly) {
    // A 4 MiB payload gives several progress calls before the halfway point, so Calls > 1 shows
    // the throw came in the middle of the run.
    PayloadBytes = PseudoRandomBytes(4u << 20, 5);
    WriteFileBytes(Input, PayloadBytes);
    const TBytes Old = BytesOf("previous container");
    WriteFileBytes(Container, Old);
    std::vector<std::string> Before = FolderListing();
    int Calls = 0;
    auto StopHalfway = [&](TProgressPhase, std::uint64_t ADone, std::uint64_t ATotal) {
        ++Calls;
        // The throw comes on the first report with at least half of the bytes done.
        if (ADone * 2 >= ATotal)
            throw EVarnelError("Stopped by the user.");
    };
    EXPECT_THAT(
        [&] { TVarnelContainer::CreatePackage(Input, SampleManifest, Container, {}, StopHalfway); },
        ThrowsMessage<EVarnelError>("Stopped by the user."));
    EXPECT_GT(Calls, 1);
    // The old container and the folder listing are unchanged: no partial archive and no temporary
    // file are left.
    EXPECT_EQ(ReadFileBytes(Container), Old);
    EXPECT_EQ(FolderListing(), Before);
}

struct TWriteFailureCase {
    const char* Label;
    // Break edits the paths so that one input is unusable.
    std::function<void(fs::path& APayload, fs::path& AMetadata)> Break;
    std::string ExpectedStart;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TWriteFailureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Label;
}

class PackageWriteFailure : public PackageTest,
                            public ::testing::WithParamInterface<TWriteFailureCase> {};

TEST_P(PackageWriteFailure, LeavesTheExistingTargetUntouchedAndNoTemporaryFile) {
    const TWriteFailureCase& C = GetParam();
    const TBytes Old = BytesOf("previous container");
    WriteFileBytes(Container, Old);
    fs::path PayloadPath = Input, MetadataPath = Metadata;
    C.Break(PayloadPath, MetadataPath);
    std::vector<std::string> Before = FolderListing();

    // "$P" and "$M" in the expected text are replaced by the broken paths. Each key is replaced
    // once, at its first occurrence, and a key that is absent leaves the text as it is.
    std::string Expected = C.ExpectedStart;
    for (auto [Key, Value] : {std::pair{"$P", PayloadPath}, std::pair{"$M", MetadataPath}})
        if (auto At = Expected.find(Key); At != std::string::npos)
            Expected.replace(At, 2, Value.string());
    EXPECT_THAT(
        [&] {
            TVarnelContainer::CreatePackage(PayloadPath, SampleManifest, Container, MetadataPath);
        },
        ThrowsMessage<EVarnelError>(Expected));
    EXPECT_EQ(ReadFileBytes(Container), Old);
    EXPECT_EQ(FolderListing(), Before);
}

// A missing payload, a missing metadata file and a folder given as the payload each fail with the
// system's error text after the quoted path.
INSTANTIATE_TEST_SUITE_P(
    Package, PackageWriteFailure,
    ::testing::Values(
        TWriteFailureCase{"MissingPayload", [](fs::path& P, fs::path&) { P += ".missing"; },
                          "Cannot open file \"$P\": No such file or directory"},
        TWriteFailureCase{"MissingMetadata", [](fs::path&, fs::path& M) { M += ".missing"; },
                          "Cannot open file \"$M\": No such file or directory"},
        TWriteFailureCase{"PayloadIsAFolder", [](fs::path& P, fs::path&) { P = P.parent_path(); },
                          "Cannot open file \"$P\": Is a directory"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Label); });

TEST_F(PackageTest, MissingOutputFolderIsReported) {
    EXPECT_THROW(TVarnelContainer::CreatePackage(Input, SampleManifest,
                                                 Folder / "no-such-dir" / "x.tdf", {}),
                 EVarnelError);
}

// ---- Reading ----------------------------------------------------------------

TEST_F(PackageTest, ReaderReturnsWhatWasPackaged) {
    // Reads with the reader under test: each entry comes back as packaged, and EntrySize gives the
    // payload's uncompressed size.
    Pack(true);
    TZipReader Reader(Container);
    EXPECT_EQ(TextOf(Reader.ReadEntry(ManifestEntryName)), SampleManifest);
    EXPECT_EQ(Reader.ReadEntry(PayloadEntryName), PayloadBytes);
    EXPECT_EQ(Reader.ReadEntry(MetadataEntryName), MetadataBytes);
    EXPECT_EQ(Reader.EntrySize(PayloadEntryName), PayloadBytes.size());
    EXPECT_TRUE(ZipHasEntry(Reader, MetadataEntryName));
}

TEST_F(PackageTest, PayloadStreamsToAFileInBoundedPieces) {
    // (3 << 20) + 12345 bytes is 3 MiB plus 12345, so pieces of at most 1 MiB must number at least
    // four: three full ones and one of 12345 bytes.
    PayloadBytes = PseudoRandomBytes((3u << 20) + 12345, 9); // several read pieces
    WriteFileBytes(Input, PayloadBytes);
    Pack(false);
    TZipReader Reader(Container);

    fs::path Out = Folder / "extracted.bin";
    // The output file starts at 10 MiB, so the equality check afterwards proves that extraction
    // truncates it.
    WriteFileBytes(Out, PseudoRandomBytes(10u << 20, 1)); // longer: must be truncated
    Reader.ExtractEntryToFile(PayloadEntryName, Out);
    EXPECT_EQ(ReadFileBytes(Out), PayloadBytes);

    std::size_t Pieces = 0, Largest = 0, Total = 0;
    Reader.ReadEntryTo(PayloadEntryName, [&](const std::uint8_t*, std::size_t N) {
        ++Pieces;
        Largest = std::max(Largest, N);
        Total += N;
    });
    EXPECT_GE(Pieces, 4u);
    EXPECT_LE(Largest, 1u << 20);
    EXPECT_EQ(Total, PayloadBytes.size());
    // Packed without metadata, the container has no metadata entry.
    EXPECT_FALSE(ZipHasEntry(Reader, MetadataEntryName));
}

struct TLookupCase {
    const char* Asked;
    std::optional<std::string> Expected; // nullopt: missing
};

void PrintTo(const TLookupCase& C, std::ostream* AOut) {
    *AOut << '"' << C.Asked << "\" -> " << (C.Expected ? *C.Expected : "missing");
}

class ZipEntryLookup : public PackageTest, public ::testing::WithParamInterface<TLookupCase> {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        // "1.payload" becomes a second exact "0.payload" below: libzip will
        // not write two entries of one name itself.
        WriteWithLibzip(Container, {{"0.PAYLOAD", "upper first", ZIP_CM_STORE},
                                    {"0.payload", "lower second", ZIP_CM_DEFLATE},
                                    {"a.manifest", "first a", ZIP_CM_DEFLATE},
                                    {"b.manifest", "second b", ZIP_CM_STORE},
                                    {"other", "ignored", ZIP_CM_STORE}});
        // ReplaceAll renames "b.manifest" to "a.manifest" in both the local and the central
        // header, giving two entries with the same name. "0.PAYLOAD" and "0.payload" already
        // differ only in case.
        Tamper([](TBytes& B) { ReplaceAll(B, "b.manifest", "a.manifest"); });
    }
};

// Lookup ignores ASCII case and takes the first matching entry in directory order, so "0.payload"
// finds "upper first" and "a.manifest" finds "first a". A renamed name, an absent name, a name
// with a trailing space and the empty name are all reported as not found.
TEST_P(ZipEntryLookup, IgnoresAsciiCaseAndTheFirstEntryWins) {
    const TLookupCase& C = GetParam();
    TZipReader Reader(Container);
    EXPECT_EQ(ZipHasEntry(Reader, C.Asked), C.Expected.has_value());
    EXPECT_EQ(Reader.HasEntry(C.Asked), C.Expected.has_value());
    if (C.Expected)
        EXPECT_EQ(TextOf(Reader.ReadEntry(C.Asked)), *C.Expected);
    else
        EXPECT_THAT([&] { Reader.ReadEntry(C.Asked); },
                    ThrowsMessage<EVarnelError>("The specified file was not found"));
}

INSTANTIATE_TEST_SUITE_P(
    Package, ZipEntryLookup,
    ::testing::Values(TLookupCase{"0.payload", "upper first"},
                      TLookupCase{"0.PAYLOAD", "upper first"},
                      TLookupCase{"0.PayLoad", "upper first"}, TLookupCase{"a.manifest", "first a"},
                      TLookupCase{"A.MANIFEST", "first a"}, TLookupCase{"b.manifest", std::nullopt},
                      TLookupCase{"0.manifest.json", std::nullopt},
                      TLookupCase{"0.payload ", std::nullopt}, TLookupCase{"", std::nullopt}));

// Checks the lookup fixture's renaming step directly. libzip, opened without consistency checks,
// sees two entries both named "a.x", and the reader returns the first one's content.
TEST_F(PackageTest, DuplicateNamesReallyExistInTheLookupArchive) {
    WriteWithLibzip(Container, {{"a.x", "1", ZIP_CM_STORE}, {"b.x", "2", ZIP_CM_STORE}});
    Tamper([](TBytes& B) { ReplaceAll(B, "b.x", "a.x"); });
    TZip Zip = OpenWithLibzip(Container, ZIP_RDONLY);
    ASSERT_EQ(zip_get_num_entries(Zip.get(), 0), 2);
    EXPECT_STREQ(zip_get_name(Zip.get(), 1, 0), "a.x");
    EXPECT_EQ(TextOf(TZipReader(Container).ReadEntry("a.x")), "1");
}

// Every way of reading an entry must reject damaged bytes.
enum class TReadWay { InMemory, Streamed, ToFile };

// Names are indexed by enumerator value, so their order must follow the enum.
void PrintTo(TReadWay AWay, std::ostream* AOut) {
    const char* Names[] = {"InMemory", "Streamed", "ToFile"};
    *AOut << Names[static_cast<int>(AWay)];
}

struct TDamageCase {
    const char* Label;
    std::string_view Entry;
    std::function<void(TBytes&)> Damage;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TDamageCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Label;
}

class DamagedEntry : public PackageTest,
                     public ::testing::WithParamInterface<std::tuple<TDamageCase, TReadWay>> {
protected:
    // Each way reads the whole entry: into memory, through a callback that drops the pieces, or
    // into a file.
    void Read(TZipReader& AReader, std::string_view AEntry, TReadWay AWay) {
        switch (AWay) {
        case TReadWay::InMemory:
            AReader.ReadEntry(AEntry);
            break;
        case TReadWay::Streamed:
            AReader.ReadEntryTo(AEntry, [](const std::uint8_t*, std::size_t) {});
            break;
        case TReadWay::ToFile:
            AReader.ExtractEntryToFile(AEntry, Folder / "extracted.bin");
            break;
        }
    }
};

// After one entry fails, the same reader must still read every other entry the same way, so a
// failure must not spoil the reader's state.
TEST_P(DamagedEntry, FailsWithTheZipReadErrorWhileOtherEntriesStillRead) {
    const auto& [C, Way] = GetParam();
    Pack(true);
    Tamper(C.Damage);
    TZipReader Reader(Container);
    EXPECT_THAT([&] { Read(Reader, C.Entry, Way); },
                ThrowsMessage<EVarnelError>("Error reading zip file"));
    for (std::string_view Other : {ManifestEntryName, PayloadEntryName, MetadataEntryName}) {
        if (Other != C.Entry) {
            EXPECT_NO_THROW(Read(Reader, Other, Way)) << Other;
        }
    }
}

// Stored entries are damaged in their data, once one byte into the marker and once at the very
// last byte, so the CRC check must cover the entry's end. The manifest is damaged once only in its
// directory CRC, leaving the data intact, and once inside its deflate stream.
const TDamageCase DamageCases[] = {
    {"StoredPayloadByteFlipped", PayloadEntryName,
     [](TBytes& B) { B[FindBytes(B, "PAYLOAD-MARK") + 3] ^= 0x01; }},
    {"StoredPayloadLastByteFlipped", PayloadEntryName,
     [](TBytes& B) {
         B[EntryDataOffset(B, "0.payload") + EntryStoredSize(B, "0.payload") - 1] ^= 0x80;
     }},
    {"StoredMetadataByteFlipped", MetadataEntryName,
     [](TBytes& B) { B[FindBytes(B, "METADATA-MARK")] ^= 0x20; }},
    {"DeflatedManifestDirectoryCrcChanged", ManifestEntryName,
     [](TBytes& B) {
         // Offset 16 of a central header is the CRC; xor with 0x00010000 flips one bit of its
         // third byte.
         std::size_t At = CentralHeaderOf(B, "0.manifest.json") + 16;
         PutLe32(B, At, Le32(B, At) ^ 0x00010000);
     }},
    {"DeflatedManifestStreamDamaged", ManifestEntryName,
     [](TBytes& B) { B[EntryDataOffset(B, "0.manifest.json") + 5] ^= 0xFF; }},
};

// Joins the damage label and the read way, as in StoredPayloadByteFlippedInMemory; Ways must
// follow the enum order.
std::string
DamagedEntryName(const ::testing::TestParamInfo<std::tuple<TDamageCase, TReadWay>>& AInfo) {
    static const char* const Ways[] = {"InMemory", "Streamed", "ToFile"};
    return std::string(std::get<0>(AInfo.param).Label) +
           Ways[static_cast<int>(std::get<1>(AInfo.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Package, DamagedEntry,
    ::testing::Combine(::testing::ValuesIn(DamageCases),
                       ::testing::Values(TReadWay::InMemory, TReadWay::Streamed, TReadWay::ToFile)),
    DamagedEntryName);

TEST_F(PackageTest, PayloadRebuiltWithACorrectCrcReadsBack) {
    // The package layer only guards transport; the payload hash catches this.
    PayloadBytes[20] ^= 0x01;
    WriteFileBytes(Input, PayloadBytes);
    Pack(false);
    EXPECT_EQ(TZipReader(Container).ReadEntry(PayloadEntryName), PayloadBytes);
}

TEST_F(PackageTest, InMemoryReadIsBoundedByTheRecordedSize) {
    Pack(false);
    {
        TZipReader Reader(Container);
        // The limit is inclusive: 5012 bytes pass with a limit of 5012 and fail with 5011. The
        // message names the entry, the archive, the size and the limit.
        EXPECT_EQ(Reader.ReadEntry(PayloadEntryName, PayloadBytes.size()), PayloadBytes);
        EXPECT_THAT([&] { Reader.ReadEntry(PayloadEntryName, PayloadBytes.size() - 1); },
                    ThrowsMessage<EVarnelError>(
                        "Entry \"0.payload\" of \"" + Container.string() +
                        "\" is too large to read into memory (5012 bytes, at most 5011)."));
    }
    // A forged directory size is refused before anything is allocated for it.
    Tamper([](TBytes& B) { PutLe32(B, CentralHeaderOf(B, "0.manifest.json") + 24, 0xFFFFFFF0); });
    TZipReader Reader(Container);
    EXPECT_THAT([&] { Reader.ReadEntry(ManifestEntryName); },
                ThrowsMessage<EVarnelError>(
                    "Entry \"0.manifest.json\" of \"" + Container.string() +
                    "\" is too large to read into memory (4294967280 bytes, at most "
                    "268435456)."));
    // The streamed read, which takes no size limit, still fails, with the general read error.
    EXPECT_THAT([&] { Reader.ReadEntryTo(ManifestEntryName, [](auto, auto) {}); },
                ThrowsMessage<EVarnelError>("Error reading zip file"));
}

struct TUnreadableEntryCase {
    const char* Label;
    std::size_t FieldOffset; // in the local and the central header
    std::uint8_t Value;
    std::string Reason;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TUnreadableEntryCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Label;
}

class UnreadableEntry : public PackageTest,
                        public ::testing::WithParamInterface<TUnreadableEntryCase> {};

TEST_P(UnreadableEntry, IsReportedWithTheReason) {
    const TUnreadableEntryCase& C = GetParam();
    Pack(false);
    Tamper([&](TBytes& B) {
        std::size_t Central = CentralHeaderOf(B, "0.payload");
        // The local header offset is read from the central header before any byte is changed; the
        // same field is then set in both headers so they agree.
        std::size_t Local = Le32(B, Central + 42);
        B[Local + C.FieldOffset] = C.Value;
        B[Central + C.FieldOffset + 2] = C.Value; // the central header has "version made by"
    });
    TZipReader Reader(Container);
    EXPECT_THAT([&] { Reader.ReadEntry(PayloadEntryName); },
                ThrowsMessage<EVarnelError>("Cannot read entry \"0.payload\" of the ZIP archive: " +
                                            C.Reason));
    // The manifest still reads, so one unreadable entry does not block the others.
    EXPECT_EQ(TextOf(Reader.ReadEntry(ManifestEntryName)), SampleManifest);
}

// Offset 8 of a local header is the compression method, and 97 is a method the reader does not
// support. Offset 6 holds the general purpose flags, where bit 0 marks a ZIP-encrypted entry.
INSTANTIATE_TEST_SUITE_P(Package, UnreadableEntry,
                         ::testing::Values(TUnreadableEntryCase{"UnknownMethod", 8, 97,
                                                                "Compression method not supported"},
                                           TUnreadableEntryCase{"ZipEncrypted", 6, 0x01,
                                                                "No password provided"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

TEST_F(PackageTest, ReadsZip64EntriesWithTheirCrcChecked) {
    // libzip switches to ZIP64 by itself only beyond 4 GiB and cannot be made
    // to write it for a small entry, so the reading side is tested here.
    const std::string Data = "zip64 payload bytes";
    WriteFileBytes(Container, Zip64Archive("0.payload", Data));
    ASSERT_EQ(TextOf(ListWithLibzip(Container).at(0).Data), Data) << "fixture is a valid ZIP64";
    // Looking up "0.PAYLOAD" checks that case-insensitive lookup also works on ZIP64 entries.
    EXPECT_EQ(TextOf(TZipReader(Container).ReadEntry("0.PAYLOAD")), Data);

    // Flipping one data byte leaves the headers valid, so only the CRC check can reject the entry.
    Tamper([](TBytes& B) { B[FindBytes(B, "payload bytes")] ^= 0x01; });
    EXPECT_THAT([&] { TZipReader(Container).ReadEntry(PayloadEntryName); },
                ThrowsMessage<EVarnelError>("Error reading zip file"));
}

struct TNotAZipCase {
    const char* Label;
    std::function<void(const fs::path& APackaged, const fs::path& AInput)> Make;
    std::string Reason;
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TNotAZipCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Label;
}

class NotAZip : public PackageTest, public ::testing::WithParamInterface<TNotAZipCase> {};

TEST_P(NotAZip, IsRefusedWhenOpenedWithAClearMessage) {
    const TNotAZipCase& C = GetParam();
    Pack(true);
    fs::path Opened = Folder / "input.tdf";
    C.Make(Container, Opened);
    // The braces make this a temporary reader; with parentheses the line would declare a variable
    // named Opened.
    EXPECT_THAT([&] { TZipReader{Opened}; },
                ThrowsMessage<EVarnelError>("Cannot open \"" + Opened.string() +
                                            "\" as a ZIP archive: " + C.Reason));
}

TBytes Truncated(const fs::path& APath, std::size_t AKeep) {
    TBytes B = ReadFileBytes(APath);
    // Keeps at most the first AKeep bytes, so a size beyond the file leaves it whole.
    B.resize(std::min(AKeep, B.size()));
    return B;
}

// Cutting the file, even by only its last byte, makes it unopenable as an archive. MissingFile
// writes nothing, so input.tdf never exists and the system's error text is reported.
INSTANTIATE_TEST_SUITE_P(
    Package, NotAZip,
    ::testing::Values(TNotAZipCase{"EmptyFile", [](auto&, auto& I) { WriteFileBytes(I, {}); },
                                   "Not a zip archive"},
                      TNotAZipCase{"TextFile",
                                   [](auto&, auto& I) { WriteFileText(I, "just some text\n"); },
                                   "Not a zip archive"},
                      TNotAZipCase{"TruncatedToHalf",
                                   [](auto& P, auto& I) { WriteFileBytes(I, Truncated(P, 2600)); },
                                   "Not a zip archive"},
                      TNotAZipCase{"EndRecordCut",
                                   [](auto& P, auto& I) {
                                       WriteFileBytes(I, Truncated(P, fs::file_size(P) - 1));
                                   },
                                   "Not a zip archive"},
                      TNotAZipCase{"MissingFile", [](auto&, auto&) {}, "No such file"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Label); });
