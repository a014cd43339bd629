/*
 * Tests the ZIP writing and locating functions: archives are built entry by entry with
 * BuildLocalHeader and BuildCentralDirectory, then read back through TZipReader, libzip, the unzip
 * and Python tools, and LocateZipEntryData. LocateZipEntryData must return the exact byte range of
 * an entry's stored data. Entries can be runs of zeros that are never written, left as holes, so
 * archives beyond 4 GiB and their ZIP64 records are tested without writing gigabytes. Damaged
 * archives are made by patching fields of a known layout at fixed offsets, and locating must then
 * answer nothing rather than throw or point outside the entries.
 */
#include "container/zip/ZipLayout.h"

#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "platform/Error.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sizes built from GiB cross 4 GiB, the limit of the classic 32-bit ZIP fields.
constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::time_t SomeTime = 1700000001; // odd: MS-DOS times keep even seconds only

// ---- Data -------------------------------------------------------------------

TBytes RawDeflate(const TBytes& AData) {
    // Negative window bits give raw deflate data with no zlib header or trailer, the form ZIP
    // method 8 stores. deflateBound sizes the buffer so that one Z_FINISH call completes.
    z_stream Stream{};
    EXPECT_EQ(deflateInit2(&Stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    TBytes Out(deflateBound(&Stream, AData.size()));
    Stream.next_in = const_cast<Bytef*>(AData.data());
    Stream.avail_in = static_cast<uInt>(AData.size());
    Stream.next_out = Out.data();
    Stream.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(deflate(&Stream, Z_FINISH), Z_STREAM_END);
    // Trims the bound down to the bytes actually produced.
    Out.resize(Stream.total_out);
    deflateEnd(&Stream);
    return Out;
}

// The inverse of RawDeflate. ASize must be the exact inflated size: a smaller buffer stops before
// the stream end, and a larger one leaves zero bytes at the tail.
TBytes RawInflate(const TBytes& AData, std::size_t ASize) {
    z_stream Stream{};
    EXPECT_EQ(inflateInit2(&Stream, -15), Z_OK);
    TBytes Out(ASize);
    Stream.next_in = const_cast<Bytef*>(AData.data());
    Stream.avail_in = static_cast<uInt>(AData.size());
    Stream.next_out = Out.data();
    Stream.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(inflate(&Stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&Stream);
    return Out;
}

std::uint32_t Crc(const TBytes& AData) {
    // The standard CRC-32 that ZIP stores, started from 0.
    return static_cast<std::uint32_t>(crc32_z(0, AData.data(), AData.size()));
}

// CRC-32 of ACount zero bytes by doubling, without touching that many bytes.
std::uint32_t CrcOfZeros(std::uint64_t ACount) {
    const TBytes OneZero(1, 0);
    // Power starts as the CRC of one zero byte and doubles each round by being combined with
    // itself; each set bit of ACount appends Power's run of zeros to Result. For ACount 5, bit 0
    // adds 1 zero, Power grows to 2 and then 4 zeros, and bit 2 adds 4 more, giving the CRC of 5
    // zeros.
    uLong Power = crc32_z(0, OneZero.data(), 1); // CRC of 2^Bit zeros
    // The CRC of no bytes, which is also the answer for a count of zero.
    uLong Result = crc32_z(0, nullptr, 0);
    for (int Bit = 0; (ACount >> Bit) != 0; ++Bit) {
        if ((ACount >> Bit) & 1)
            Result = crc32_combine(Result, Power, static_cast<z_off_t>(1ull << Bit));
        Power = crc32_combine(Power, Power, static_cast<z_off_t>(1ull << Bit));
    }
    return static_cast<std::uint32_t>(Result);
}

// ---- Files --------------------------------------------------------------------

class TFile {
public:
    // A thin wrapper over a POSIX descriptor. A failed open throws, and new files get mode 0600.
    TFile(const fs::path& APath, int AFlags) : FHandle(::open(APath.c_str(), AFlags, 0600)) {
        if (FHandle < 0)
            throw std::runtime_error("cannot open " + APath.string());
    }
    ~TFile() { ::close(FHandle); }
    // The write is positional, so calls may come in any order and leave holes; a short write
    // counts as failure.
    void WriteAt(std::uint64_t AOffset, const TBytes& AData) {
        if (::pwrite(FHandle, AData.data(), AData.size(), static_cast<off_t>(AOffset)) !=
            static_cast<ssize_t>(AData.size()))
            throw std::runtime_error("cannot write");
    }
    // A short read, such as one past the end of the file, throws instead of returning fewer bytes.
    TBytes ReadAt(std::uint64_t AOffset, std::size_t ASize) {
        TBytes Data(ASize);
        if (::pread(FHandle, Data.data(), ASize, static_cast<off_t>(AOffset)) !=
            static_cast<ssize_t>(ASize))
            throw std::runtime_error("cannot read");
        return Data;
    }
    void Truncate(std::uint64_t ASize) {
        if (::ftruncate(FHandle, static_cast<off_t>(ASize)) != 0)
            throw std::runtime_error("cannot truncate");
    }

private:
    int FHandle;
};

// Writes AValue as ABytes little-endian bytes, the byte order of ZIP fields; 0x1234 with ABytes 2
// becomes 34 12. Bytes of AValue above ABytes are dropped.
void PatchField(const fs::path& APath, std::uint64_t AOffset, std::uint64_t AValue, int ABytes) {
    TBytes Bytes;
    for (int I = 0; I < ABytes; ++I)
        Bytes.push_back(static_cast<std::uint8_t>(AValue >> (8 * I)));
    TFile(APath, O_WRONLY).WriteAt(AOffset, Bytes);
}

TBytes ReadRange(const fs::path& APath, std::uint64_t AOffset, std::uint64_t ASize) {
    return TFile(APath, O_RDONLY).ReadAt(AOffset, static_cast<std::size_t>(ASize));
}

// Gives an archive without a comment the comment AText.
void AppendComment(const fs::path& APath, const std::string& AText) {
    // The archive must end with the end record's two-byte comment length, zero here. That field is
    // set to the text's size, and the text goes right after it.
    const std::uint64_t Size = fs::file_size(APath);
    PatchField(APath, Size - 2, AText.size(), 2);
    TFile(APath, O_WRONLY).WriteAt(Size, BytesOf(AText));
}

std::string FindProgram(const std::string& AName) {
    const char* Path = std::getenv("PATH");
    std::stringstream Folders(Path ? Path : "");
    // Searches the PATH folders in order for an executable named AName and skips empty entries. An
    // empty result tells the caller to skip its test.
    for (std::string Folder; std::getline(Folders, Folder, ':');) {
        const fs::path Candidate = fs::path(Folder) / AName;
        if (!Folder.empty() && ::access(Candidate.c_str(), X_OK) == 0)
            return Candidate.string();
    }
    return {};
}

// ---- Archives written with the functions under test -------------------------

struct TTestEntry {
    std::string Name;
    TBytes Data;
    // 0 stores the data as it is; 8 deflates it.
    std::uint16_t Method = 0;
    std::uint64_t Zeros = 0; // a stored run of zeros left as a hole in the file, instead of Data
    // Extra bytes that BuildLocalHeader adds to the local header, moving the start of the data.
    std::size_t Padding = 0;
};

// What the writer produced: each entry's directory info and data start, plus the directory's
// offset and the total size, so tests know where every record lies.
struct TBuiltArchive {
    std::vector<TZipEntryInfo> Entries;
    std::vector<std::uint64_t> DataOffsets;
    std::uint64_t CentralOffset = 0;
    std::uint64_t FileSize = 0;
};

// Lays out the entries back to back, each local header followed by its stored bytes, then writes
// the central directory built from the collected infos. Offset advances by CompressedSize rather
// than by the bytes written, so a Zeros entry writes nothing and leaves a gap; the directory
// written beyond that gap turns it into a zero-filled hole.
TBuiltArchive WriteArchive(const fs::path& APath, const std::vector<TTestEntry>& AEntries) {
    TFile File(APath, O_WRONLY | O_CREAT | O_TRUNC);
    TBuiltArchive Archive;
    std::uint64_t Offset = 0;
    for (const TTestEntry& Entry : AEntries) {
        const TBytes Stored = Entry.Method == 8 ? RawDeflate(Entry.Data) : Entry.Data;
        TZipEntryInfo Info{Entry.Name,        Entry.Method, Crc(Entry.Data), Stored.size(),
                           Entry.Data.size(), Offset,       SomeTime};
        // A zero run has empty Data, so its CRC and both sizes come from the run length instead.
        if (Entry.Zeros != 0) {
            Info.Crc32 = CrcOfZeros(Entry.Zeros);
            Info.CompressedSize = Info.Size = Entry.Zeros;
        }
        const TBytes Header = BuildLocalHeader(Info, Entry.Padding);
        File.WriteAt(Offset, Header);
        Offset += Header.size();
        Archive.DataOffsets.push_back(Offset);
        File.WriteAt(Offset, Stored);
        Offset += Info.CompressedSize;
        Archive.Entries.push_back(Info);
    }
    Archive.CentralOffset = Offset;
    const TBytes Directory = BuildCentralDirectory(Archive.Entries, Offset);
    File.WriteAt(Offset, Directory);
    Archive.FileSize = Offset + Directory.size();
    return Archive;
}

// The three entries of a container: deflated manifest, stored payload and metadata.
std::vector<TTestEntry> ContainerEntries() {
    // Two hundred similar records make a manifest that deflates well, unlike the pseudo-random
    // payload, which is stored.
    std::string Manifest;
    for (int I = 0; I < 200; ++I)
        Manifest += "{\"segment\":" + std::to_string(I) + ",\"hash\":\"abcdef\"},";
    return {{"0.manifest.json", BytesOf(Manifest), 8},
            {"0.payload", PseudoRandomBytes(70000)},
            {"0.metadata", BytesOf("<metadata/>")}};
}

void ExpectLibzipReads(const fs::path& APath, const std::vector<TTestEntry>& AEntries) {
    TZipReader Reader(APath);
    for (const TTestEntry& Entry : AEntries) {
        SCOPED_TRACE(Entry.Name);
        EXPECT_EQ(Reader.EntrySize(Entry.Name), Entry.Data.size());
        EXPECT_EQ(Reader.ReadEntry(Entry.Name), Entry.Data); // checks the CRC too
    }
}

// The range must cover exactly the entry's stored bytes.
void ExpectRangeHolds(const fs::path& APath, const std::optional<TZipDataRange>& ARange,
                      const TBytes& AData, std::uint16_t AMethod) {
    // On failure, ASSERT leaves only this helper; the caller goes on with its next entry.
    ASSERT_TRUE(ARange.has_value());
    EXPECT_EQ(ARange->Method, AMethod);
    EXPECT_EQ(ARange->Size, AData.size());
    EXPECT_EQ(ARange->Crc32, Crc(AData));
    // Reads the range's stored bytes straight from the file, without the reader under test.
    const TBytes Stored = ReadRange(APath, ARange->DataOffset, ARange->CompressedSize);
    EXPECT_EQ(AMethod == 8 ? RawInflate(Stored, AData.size()) : Stored, AData);
}

// ---- Writer -------------------------------------------------------------------

TEST(ZipLayoutWriter, LibzipReadsEntriesWithTheirHeaders) {
    TTestFolder Folder;
    std::vector<TTestEntry> Entries = ContainerEntries();
    // Empty stored and empty deflated entries are added to the container's three, as edge cases
    // for zero sizes and the CRC of no bytes.
    Entries.push_back({"empty", {}});
    Entries.push_back({"empty-deflated", {}, 8});
    WriteArchive(Folder / "a.zip", Entries);
    ExpectLibzipReads(Folder / "a.zip", Entries);

    // Local headers must agree with the directory, and the time survive.
    int Code = 0;
    // ZIP_CHECKCONS makes libzip also compare each local header with its directory record.
    zip_t* Zip = zip_open((Folder / "a.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &Code);
    ASSERT_NE(Zip, nullptr) << "libzip error " << Code;
    ASSERT_EQ(zip_get_num_entries(Zip, 0), static_cast<zip_int64_t>(Entries.size()));
    for (zip_uint64_t I = 0; I < Entries.size(); ++I) {
        zip_stat_t Stat;
        ASSERT_EQ(zip_stat_index(Zip, I, 0, &Stat), 0);
        EXPECT_STREQ(Stat.name, Entries[I].Name.c_str());
        EXPECT_EQ(Stat.comp_method, Entries[I].Method);
        // MS-DOS time moves in two-second steps, so 1700000001 comes back as 1700000000.
        EXPECT_EQ(Stat.mtime, SomeTime - SomeTime % 2);
        EXPECT_EQ(Stat.encryption_method, ZIP_EM_NONE);
    }
    zip_discard(Zip);
}

// An external archive checker with its arguments; it must exit with 0 for an archive it accepts.
struct TZipTool {
    const char* Program;
    std::vector<std::string> Arguments; // the archive path follows
};

void PrintTo(const TZipTool& ATool, std::ostream* AOut) {
    *AOut << ATool.Program;
}

class ZipLayoutTools : public testing::TestWithParam<TZipTool> {};

TEST_P(ZipLayoutTools, AcceptArchive) {
    const std::string Program = FindProgram(GetParam().Program);
    if (Program.empty())
        GTEST_SKIP() << GetParam().Program << " not installed";
    TTestFolder Folder;
    std::vector<TTestEntry> Entries = ContainerEntries();
    // Padding the payload's header checks that outside tools skip the added bytes too.
    Entries[1].Padding = 100;
    WriteArchive(Folder / "a.zip", Entries);
    std::vector<std::string> Arguments = GetParam().Arguments;
    Arguments.push_back((Folder / "a.zip").string());
    const TProcessResult Result = RunProcess(Program, Arguments);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
}

// Python's testzip returns the name of the first bad entry, or None, so the script exits with 1 if
// any entry is bad.
INSTANTIATE_TEST_SUITE_P(
    , ZipLayoutTools,
    testing::Values(TZipTool{"unzip", {"-t", "-q"}},
                    TZipTool{"python3",
                             {"-c",
                              "import sys, zipfile\n"
                              "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Program); });

class ZipLayoutPadding : public testing::TestWithParam<std::size_t> {};

TEST_P(ZipLayoutPadding, FillsExactlyAndArchiveStillReads) {
    const TZipEntryInfo Info{"0.payload", 0, 0, 10, 10, 0, SomeTime};
    // The header must grow by exactly the padding, and the data offset that LocateZipEntryData
    // reports must match where WriteArchive put the data.
    EXPECT_EQ(BuildLocalHeader(Info, GetParam()).size(), LocalHeaderSize(Info) + GetParam());

    TTestFolder Folder;
    std::vector<TTestEntry> Entries = ContainerEntries();
    Entries[0].Padding = GetParam();
    Entries[1].Padding = GetParam();
    const TBuiltArchive Archive = WriteArchive(Folder / "a.zip", Entries);
    ExpectLibzipReads(Folder / "a.zip", Entries);
    const auto Range = LocateZipEntryData(Folder / "a.zip", 1, "0.payload");
    ASSERT_TRUE(Range.has_value());
    EXPECT_EQ(Range->DataOffset, Archive.DataOffsets[1]);
}

// The values run from the smallest accepted padding up to 0xFFFF.
INSTANTIATE_TEST_SUITE_P(, ZipLayoutPadding,
                         testing::Values(MinZipPadding, 5, 4096, 0xFFFF - 30, 0xFFFF));

TEST(ZipLayoutWriter, PaddingOutOfRangeIsRefused) {
    const TZipEntryInfo Small{"0.payload", 0, 0, 10, 10, 0, SomeTime};
    const TZipEntryInfo Huge{"0.payload", 0, 0, 5 * GiB, 5 * GiB, 0, SomeTime};
    // A ZIP64 entry's local header already holds an extra field, so its room for padding is
    // smaller by that many bytes. The exact remainder is accepted, and one byte more is refused
    // along with 1 to 3 and 0x10000 for a small entry.
    const std::size_t Zip64Extra = LocalHeaderSize(Huge) - LocalHeaderSize(Small);
    EXPECT_EQ(BuildLocalHeader(Huge, 0xFFFF - Zip64Extra).size(),
              LocalHeaderSize(Huge) + 0xFFFF - Zip64Extra);
    const std::pair<const TZipEntryInfo*, std::size_t> Cases[] = {
        {&Small, 1}, {&Small, 2}, {&Small, 3}, {&Small, 0x10000}, {&Huge, 0xFFFF - Zip64Extra + 1}};
    for (auto [Entry, Padding] : Cases) {
        SCOPED_TRACE(Padding);
        EXPECT_THAT([&] { BuildLocalHeader(*Entry, Padding); },
                    ThrowsMessage<EVarnelError>("ZIP header padding out of range."));
    }
}

TEST(ZipLayoutWriter, OverlongNameIsRefused) {
    // A name of 0x10000 bytes cannot fit the two-byte name length, so both the local header
    // builder and the central directory builder throw.
    const TZipEntryInfo Entry{std::string(0x10000, 'n'), 0, 0, 1, 1, 0, SomeTime};
    for (const auto& Build : std::vector<std::function<void()>>{
             [&] { BuildLocalHeader(Entry); }, [&] { BuildCentralDirectory({Entry}, 100); }}) {
        EXPECT_THAT(Build, ThrowsMessage<EVarnelError>("ZIP entry name too long."));
    }
}

// ---- Beyond 4 GiB, as sparse files --------------------------------------------

struct TSparseLayout {
    const char* Name;
    std::vector<TTestEntry> Entries;
};

void PrintTo(const TSparseLayout& ALayout, std::ostream* AOut) {
    *AOut << ALayout.Name;
}

class ZipLayoutZip64 : public testing::TestWithParam<TSparseLayout> {};

TEST_P(ZipLayoutZip64, ReadersFindEveryEntry) {
    // Checks the CRC doubling against a direct computation before trusting it for the zero runs.
    ASSERT_EQ(CrcOfZeros(123457), Crc(TBytes(123457, 0)));
    TTestFolder Folder;
    const fs::path Path = Folder / "big.zip";
    const std::vector<TTestEntry>& Entries = GetParam().Entries;
    const TBuiltArchive Archive = WriteArchive(Path, Entries);
    // Every layout puts the central directory past 4 GiB, so ZIP64 end records are required.
    ASSERT_GT(Archive.CentralOffset, 4 * GiB);

    TZipReader Reader(Path);
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        SCOPED_TRACE(Entries[I].Name);
        // Data is empty for zero runs, so sizes and CRCs are compared with what WriteArchive
        // recorded.
        const std::uint64_t Size = Archive.Entries[I].Size;
        EXPECT_EQ(Reader.EntrySize(Entries[I].Name), Size);
        const auto Range = LocateZipEntryData(Path, I, Entries[I].Name);
        ASSERT_TRUE(Range.has_value());
        EXPECT_EQ(Range->DataOffset, Archive.DataOffsets[I]);
        EXPECT_EQ(Range->CompressedSize, Size);
        EXPECT_EQ(Range->Size, Size);
        EXPECT_EQ(Range->Crc32, Archive.Entries[I].Crc32);
    }
    // The last entry lies beyond 4 GiB: its bytes come back through the ZIP64 offset.
    EXPECT_EQ(Reader.ReadEntry(Entries.back().Name), Entries.back().Data);
    ExpectRangeHolds(Path, LocateZipEntryData(Path, Entries.size() - 1, Entries.back().Name),
                     Entries.back().Data, 0);
}

TEST_P(ZipLayoutZip64, PythonListsEveryEntry) {
    const std::string Python = FindProgram("python3");
    if (Python.empty())
        GTEST_SKIP() << "python3 not installed";
    TTestFolder Folder;
    const TBuiltArchive Archive = WriteArchive(Folder / "big.zip", GetParam().Entries);
    // Python's own reader must list the same names, sizes and local header offsets, one line per
    // entry in archive order.
    const TProcessResult Result =
        RunProcess(Python, {"-c",
                            "import sys, zipfile\n"
                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                            "    print(i.filename, i.file_size, i.compress_size, i.header_offset)",
                            (Folder / "big.zip").string()});
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    std::string Expected;
    for (const TZipEntryInfo& Entry : Archive.Entries)
        Expected += Entry.Name + " " + std::to_string(Entry.Size) + " " +
                    std::to_string(Entry.CompressedSize) + " " +
                    std::to_string(Entry.LocalHeaderOffset) + "\n";
    EXPECT_EQ(Result.Out, Expected);
}

// In OffsetsOnly, 3 GiB plus 1.5 GiB puts the header of c at 4.5 GiB, while every size still fits
// 32 bits.
INSTANTIATE_TEST_SUITE_P(
    , ZipLayoutZip64,
    testing::Values(
        // Sizes beyond 4 GiB: ZIP64 in the local header, directory record and end records.
        TSparseLayout{"HugeEntry",
                      {{"0.payload", {}, 0, 4 * GiB + 12345}, {"0.metadata", BytesOf("tail")}}},
        // The largest size a classic field could hold is its ZIP64 marker already.
        TSparseLayout{"EntryOfMarkerSize",
                      {{"0.payload", {}, 0, 0xFFFFFFFF}, {"0.metadata", BytesOf("tail")}}},
        // Sizes below 4 GiB, yet the last header and the directory lie beyond.
        TSparseLayout{
            "OffsetsOnly",
            {{"a", {}, 0, 3 * GiB}, {"b", {}, 0, GiB + GiB / 2}, {"c", BytesOf("tail")}}}),
    CaseName);

// ---- Locating entries ---------------------------------------------------------

enum class TArchiveSource { Own, Libzip };

void PrintTo(TArchiveSource ASource, std::ostream* AOut) {
    *AOut << (ASource == TArchiveSource::Own ? "Own" : "Libzip");
}

class ZipLayoutLocate : public testing::TestWithParam<std::tuple<TArchiveSource, bool>> {};

TEST_P(ZipLayoutLocate, RangeHoldsEachEntrysStoredBytes) {
    const auto [Source, WithComment] = GetParam();
    TTestFolder Folder;
    const fs::path Path = Folder / "a.tdf";
    const std::vector<TTestEntry> Entries = ContainerEntries();
    // Own archives come from WriteArchive, Libzip ones from CreatePackage. The loop expects
    // CreatePackage to place manifest, payload and metadata at indices 0, 1 and 2 with the same
    // methods.
    if (Source == TArchiveSource::Own) {
        WriteArchive(Path, Entries);
    } else {
        WriteFileBytes(Folder / "payload", Entries[1].Data);
        WriteFileBytes(Folder / "metadata", Entries[2].Data);
        TVarnelContainer::CreatePackage(Folder / "payload", TextOf(Entries[0].Data), Path,
                                        Folder / "metadata");
    }
    // A comment moves the end record back from the end of the file, so locating must search
    // backward past the comment text.
    if (WithComment)
        AppendComment(Path, "a comment\x50\x4b\x05\x06 with a broken end signature");
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        SCOPED_TRACE(Entries[I].Name);
        ExpectRangeHolds(Path, LocateZipEntryData(Path, I, Entries[I].Name), Entries[I].Data,
                         Entries[I].Method);
    }
}

INSTANTIATE_TEST_SUITE_P(, ZipLayoutLocate,
                         testing::Combine(testing::Values(TArchiveSource::Own,
                                                          TArchiveSource::Libzip),
                                          testing::Bool()));

TEST(ZipLayoutLocateFile, MissingFileRaises) {
    TTestFolder Folder;
    // A missing file throws, unlike the damaged archives below, which answer nothing; the inner
    // EXPECT_FALSE is never reached.
    EXPECT_THROW(EXPECT_FALSE(LocateZipEntryData(Folder / "missing.zip", 0, "x")), EVarnelError);
}

// ---- Hostile or broken archives -------------------------------------------------

struct TQuery {
    std::size_t Index;
    std::string Name;
};

// Offsets of the records in a small archive (no extra fields anywhere).
struct TLayout {
    fs::path Path;
    TBuiltArchive Archive;
    std::uint64_t Local(std::size_t AIndex) const {
        return Archive.Entries[AIndex].LocalHeaderOffset;
    }
    std::uint64_t Central(std::size_t AIndex) const {
        // A central directory record here has its 46-byte fixed part plus the name, with no extra
        // field or comment, so record AIndex starts after all the earlier ones.
        std::uint64_t Offset = Archive.CentralOffset;
        for (std::size_t I = 0; I < AIndex; ++I)
            Offset += 46 + Archive.Entries[I].Name.size();
        return Offset;
    }
    // The 22-byte end record closes the file when there is no comment. A ZIP64 archive puts the
    // 20-byte locator and the 56-byte ZIP64 end record just before it.
    std::uint64_t End() const { return Archive.FileSize - 22; }
    std::uint64_t Locator() const { return End() - 20; }
    std::uint64_t Zip64End() const { return Locator() - 56; }
    void Patch(std::uint64_t AOffset, std::uint64_t AValue, int ABytes) const {
        PatchField(Path, AOffset, AValue, ABytes);
    }
    void Truncate(std::uint64_t ASize) const { TFile(Path, O_WRONLY).Truncate(ASize); }
};

struct THostileCase {
    const char* Name;
    bool Zip64; // else the three-entry container, asking for "0.payload"
    std::function<void(const TLayout&, TQuery&)> Break;
};

void PrintTo(const THostileCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ZipLayoutHostile : public testing::TestWithParam<THostileCase> {};

TEST_P(ZipLayoutHostile, AnswersNothing) {
    TTestFolder Folder;
    TLayout Layout{Folder / "a.zip", {}};
    const std::vector<TTestEntry> Entries =
        GetParam().Zip64 ? std::vector<TTestEntry>{{"0.payload", {}, 0, 4 * GiB + 7}}
                         : ContainerEntries();
    TQuery Query = GetParam().Zip64 ? TQuery{0, "0.payload"} : TQuery{1, "0.payload"};
    Layout.Archive = WriteArchive(Layout.Path, Entries);
    // The intact archive must answer first, so that an empty answer afterwards comes from Break;
    // the damaged one must then neither throw nor answer.
    ASSERT_TRUE(LocateZipEntryData(Layout.Path, Query.Index, Query.Name).has_value());

    GetParam().Break(Layout, Query);
    std::optional<TZipDataRange> Range;
    ASSERT_NO_THROW(Range = LocateZipEntryData(Layout.Path, Query.Index, Query.Name));
    EXPECT_FALSE(Range.has_value());
}

// Offsets follow the ZIP layout. End record: +8 and +10 entry counts, +12 directory size, +16
// directory offset, +20 comment length. Directory record: +8 flags, +20 and +24 sizes, +42 local
// header offset. Local header: +6 flags, +14 CRC, +18 size, +30 name. ZIP64 end record: +4 record
// size, +24 and +32 counts, +40 size, +48 offset. Locator: +8 record offset.
const THostileCase HostileCases[] = {
    {"EmptyFile", false, [](const TLayout& L, TQuery&) { L.Truncate(0); }},
    {"TruncatedByOneByte", false,
     [](const TLayout& L, TQuery&) { L.Truncate(L.Archive.FileSize - 1); }},
    {"TruncatedInsideData", false,
     [](const TLayout& L, TQuery&) { L.Truncate(L.Archive.DataOffsets[1] + 3); }},
    {"WrongNameCase", false, [](const TLayout&, TQuery& Q) { Q.Name = "0.Payload"; }},
    {"NameOfAnotherEntry", false, [](const TLayout&, TQuery& Q) { Q.Index = 2; }},
    {"IndexOutOfRange", false, [](const TLayout&, TQuery& Q) { Q.Index = 3; }},
    {"HugeIndex", false, [](const TLayout&, TQuery& Q) { Q.Index = SIZE_MAX; }},
    {"EndRecordMissing", false, [](const TLayout& L, TQuery&) { L.Patch(L.End(), 0x06054b51, 4); }},
    {"CommentLengthBeyondFile", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.End() + 20, 5, 2); }},
    {"TwoEndRecords", false,
     [](const TLayout& L, TQuery&) {
         // The appended comment has the 22-byte shape of an end record, which gives the file a
         // second candidate after the real one.
         AppendComment(L.Path, std::string("\x50\x4b\x05\x06", 4) + std::string(18, '\0'));
     }},
    {"EntryCountTooSmall", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.End() + 8, 0x00010001, 4); }},
    {"EntryCountsOfDiskDiffer", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.End() + 8, 2, 2); }},
    {"DirectoryOffsetBeyondFile", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.End() + 16, L.Archive.FileSize + 100, 4); }},
    {"DirectoryOffsetMarkerWithoutZip64", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.End() + 16, 0xFFFFFFFF, 4); }},
    {"DirectorySizeTooLarge", false,
     [](const TLayout& L, TQuery&) {
         // FileSize minus 22 minus CentralOffset is the directory's true size; one byte more makes
         // it overrun the end record.
         L.Patch(L.End() + 12, L.Archive.FileSize - 22 - L.Archive.CentralOffset + 1, 4);
     }},
    {"DirectorySignatureBroken", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Central(0), 0x02014b51, 4); }},
    {"EncryptedFlag", false, [](const TLayout& L, TQuery&) { L.Patch(L.Central(1) + 8, 1, 2); }},
    {"DataDescriptorFlag", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Central(1) + 8, 8, 2); }},
    {"EncryptedFlagInLocalHeader", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Local(1) + 6, 1, 2); }},
    {"LocalHeaderOffsetAtDirectory", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Central(1) + 42, L.Archive.CentralOffset, 4); }},
    {"LocalSignatureBroken", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Local(1), 0x04034b51, 4); }},
    {"LocalNameDiffers", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Local(1) + 30, 'X', 1); }},
    {"LocalSizeDiffers", false,
     [](const TLayout& L, TQuery&) { L.Patch(L.Local(1) + 18, 69999, 4); }},
    {"LocalCrcDiffers", false, [](const TLayout& L, TQuery&) { L.Patch(L.Local(1) + 14, 0, 4); }},
    {"DataRangeBeyondDirectory", false,
     [](const TLayout& L, TQuery&) {
         // Both sizes in both headers get the same value, so the headers still agree, yet the data
         // would run from the payload's start far past the directory.
         for (std::uint64_t SizeField :
              {L.Central(1) + 20, L.Central(1) + 24, L.Local(1) + 18, L.Local(1) + 22})
             L.Patch(SizeField, 0x7FFFFFFF, 4);
     }},
    {"Zip64LocatorMissing", true, [](const TLayout& L, TQuery&) { L.Patch(L.Locator(), 0, 4); }},
    {"Zip64LocatorPointsOutside", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Locator() + 8, L.Archive.FileSize + 1000, 8); }},
    {"Zip64LocatorOffsetOverflows", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Locator() + 8, UINT64_MAX - 10, 8); }},
    {"Zip64LocatorPointsAtStart", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Locator() + 8, 0, 8); }},
    {"Zip64RecordSignatureBroken", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Zip64End(), 0x06064b51, 4); }},
    {"Zip64CountDisagrees", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Zip64End() + 32, 2, 8); }},
    {"Zip64CountOnDiskDiffers", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Zip64End() + 24, 2, 8); }},
    {"Zip64DirectoryOffsetBeyondFile", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Zip64End() + 48, L.Archive.FileSize, 8); }},
    {"Zip64DirectorySizeHuge", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Zip64End() + 40, 1ull << 40, 8); }},
    {"Zip64RecordSizeWrong", true,
     [](const TLayout& L, TQuery&) { L.Patch(L.Zip64End() + 4, 45, 8); }},
};

INSTANTIATE_TEST_SUITE_P(, ZipLayoutHostile, testing::ValuesIn(HostileCases), CaseName);

// Whatever single byte of the payload's headers or the end records is
// damaged, an answer, if any, still lies inside the entries' part of the file.
TEST(ZipLayoutHostileBytes, AnyDamagedHeaderByteIsSafe) {
    TTestFolder Folder;
    std::vector<TTestEntry> Entries = ContainerEntries();
    Entries[1].Data.resize(100); // keeps the whole file within the end record search
    const TLayout Layout{Folder / "a.zip", WriteArchive(Folder / "a.zip", Entries)};
    std::vector<std::uint64_t> Offsets;
    // Every byte of the payload's local header, its name included, then every byte from the
    // directory to the end of the file.
    for (std::uint64_t O = Layout.Local(1); O < Layout.Archive.DataOffsets[1]; ++O)
        Offsets.push_back(O);
    for (std::uint64_t O = Layout.Archive.CentralOffset; O < Layout.Archive.FileSize; ++O)
        Offsets.push_back(O);
    for (std::uint64_t Offset : Offsets) {
        const std::uint8_t Original = ReadRange(Layout.Path, Offset, 1)[0];
        // Three kinds of damage per byte: the low bit flipped, the high bit flipped, and 0xFF,
        // which gives large values in length and offset fields.
        for (std::uint8_t Value :
             {std::uint8_t(Original ^ 0x01), std::uint8_t(Original ^ 0x80), std::uint8_t(0xFF)}) {
            Layout.Patch(Offset, Value, 1);
            std::optional<TZipDataRange> Range;
            ASSERT_NO_THROW(Range = LocateZipEntryData(Layout.Path, 1, "0.payload")) << Offset;
            if (Range) {
                // Some damage still leaves an answer, but its data must never reach into the
                // directory.
                EXPECT_LE(Range->DataOffset + Range->CompressedSize, Layout.Archive.CentralOffset)
                    << Offset;
            }
        }
        // The byte is restored before the next offset, so each run sees exactly one damaged byte.
        Layout.Patch(Offset, Original, 1);
    }
}

} // namespace
