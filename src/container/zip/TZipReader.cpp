/*
 * Opens a ZIP archive read-only through libzip and answers name lookups, recorded sizes and entry
 * contents, turning libzip failures into EVarnelError. Names are found by a linear,
 * case-insensitive scan. Every content read goes through ReadIndexTo, which streams in chunks of
 * at most 1 MiB and checks the length and CRC-32 itself. StatEntry is the shared gate: an entry
 * whose size or CRC libzip cannot report counts as damaged. StoredEntry also cross-checks libzip
 * against LocateZipEntryData to give a direct file offset.
 */
#include "container/zip/TZipReader.h"

#include "container/zip/Checksums.h"
#include "container/zip/ZipLayout.h"
#include "platform/Error.h"
#include "platform/TFile.h"
#include "platform/TextCompare.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Texts callers see for a missing entry and for any damaged or mismatching data.
constexpr const char* EntryNotFoundMessage = "The specified file was not found";
constexpr const char* ReadErrorMessage = "Error reading zip file";
constexpr std::size_t ReadChunkSize = 1u << 20;

struct TZipDiscard {
    void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipDiscard>;

struct TZipFileClose {
    void operator()(zip_file_t* AFile) const { zip_fclose(AFile); }
};
using TZipFileHandle = std::unique_ptr<zip_file_t, TZipFileClose>;

std::string Quoted(const fs::path& APath) {
    return "\"" + APath.string() + "\"";
}

// Copies the message before zip_error_fini releases the error's storage, so the returned text
// stays valid.
std::string ZipErrorText(zip_error_t* AError) {
    std::string Text = zip_error_strerror(AError);
    zip_error_fini(AError);
    return Text;
}

std::string ZipErrorCodeText(int ACode) {
    zip_error_t Error;
    zip_error_init_with_code(&Error, ACode);
    return ZipErrorText(&Error);
}

// ---- Reading ----------------------------------------------------------------

[[noreturn]] void RaiseOpenError(const fs::path& APath, const std::string& AReason) {
    throw EVarnelError("Cannot open " + Quoted(APath) + " as a ZIP archive: " + AReason);
}

[[noreturn]] void RaiseReadError() {
    throw EVarnelError(ReadErrorMessage);
}

// Entries the reader cannot decode at all get libzip's reason; anything that
// goes wrong with the stored bytes is a damaged archive.
[[noreturn]] void RaiseEntryOpenError(std::string_view AName, zip_error_t* AError) {
    // An unsupported method, unsupported encryption, a missing password or an unsupported
    // operation gets libzip's text naming the entry; every other code becomes the generic read
    // error.
    switch (zip_error_code_zip(AError)) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_OPNOTSUPP:
        throw EVarnelError("Cannot read entry \"" + std::string(AName) +
                           "\" of the ZIP archive: " + zip_error_strerror(AError));
    default:
        RaiseReadError();
    }
}

} // namespace

// Keeps libzip out of the header; the handle discards the archive when the reader is destroyed.
struct TZipReader::TArchive {
    TZipHandle Zip;
};

TZipReader::TZipReader(const fs::path& AArchivePath)
    : FArchive(std::make_unique<TArchive>()), FArchivePath(AArchivePath.string()) {
    // libzip takes an empty file for an empty archive; nothing wrote it as one.
    std::error_code Ec;
    // Only a size that was read without error and equals 0 is refused here; a size that cannot be
    // read is left for libzip's open to report.
    if (fs::file_size(AArchivePath, Ec) == 0 && !Ec)
        RaiseOpenError(AArchivePath, ZipErrorCodeText(ZIP_ER_NOZIP));
    zip_error_t Error;
    zip_error_init(&Error);
    zip_source_t* Source = zip_source_file_create(AArchivePath.c_str(), 0, -1, &Error);
    if (!Source)
        RaiseOpenError(AArchivePath, ZipErrorText(&Error));
    FArchive->Zip.reset(zip_open_from_source(Source, ZIP_RDONLY, &Error));
    if (!FArchive->Zip) {
        // A failed open leaves the source owned here, so it is freed before throwing.
        zip_source_free(Source);
        RaiseOpenError(AArchivePath, ZipErrorText(&Error));
    }
    zip_error_fini(&Error);
}

TZipReader::~TZipReader() = default;

// Directory order decides, so the first case-insensitive match wins. Names are taken raw, and an
// index without a name is skipped.
std::optional<std::uint64_t> TZipReader::LocateEntry(std::string_view AName) const {
    zip_t* Zip = FArchive->Zip.get();
    zip_int64_t Count = zip_get_num_entries(Zip, 0);
    for (zip_int64_t I = 0; I < Count; ++I) {
        const char* Name = zip_get_name(Zip, static_cast<zip_uint64_t>(I), ZIP_FL_ENC_RAW);
        if (Name && SameTextIgnoringCase(Name, AName))
            return static_cast<std::uint64_t>(I);
    }
    return std::nullopt;
}

std::uint64_t TZipReader::FindEntry(std::string_view AName) const {
    std::optional<std::uint64_t> Index = LocateEntry(AName);
    if (!Index)
        throw EVarnelError(EntryNotFoundMessage);
    return *Index;
}

bool TZipReader::HasEntry(std::string_view AName) const {
    return LocateEntry(AName).has_value();
}

namespace {

// Without a known size and CRC, no later length or CRC check is possible, so such an entry counts
// as damaged.
zip_stat_t StatEntry(zip_t* AZip, std::uint64_t AIndex) {
    zip_stat_t Stat;
    zip_stat_init(&Stat);
    if (zip_stat_index(AZip, AIndex, 0, &Stat) != 0 || !(Stat.valid & ZIP_STAT_SIZE) ||
        !(Stat.valid & ZIP_STAT_CRC))
        RaiseReadError();
    return Stat;
}

// Streams one entry, checking its length and CRC-32 against the directory
// independently of what the library checks itself.
void ReadIndexTo(zip_t* AZip, std::uint64_t AIndex, std::string_view AName,
                 const TEntrySink& ASink) {
    zip_stat_t Stat = StatEntry(AZip, AIndex);
    TZipFileHandle File(zip_fopen_index(AZip, AIndex, 0));
    if (!File)
        RaiseEntryOpenError(AName, zip_get_error(AZip));
    // The buffer is the recorded size clamped to between 1 byte and 1 MiB: a 300-byte entry gets
    // 300 bytes and a 5 MiB one gets 1 MiB. A recorded size of 0 still gets 1 byte, so any stray
    // data is read and caught by the size check.
    std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(Stat.size, 1), ReadChunkSize)));
    std::uint32_t Crc = 0;
    std::uint64_t Total = 0;
    for (;;) {
        zip_int64_t Got = zip_fread(File.get(), Buffer.data(), Buffer.size());
        if (Got < 0)
            RaiseReadError();
        if (Got == 0)
            break;
        auto Size = static_cast<std::size_t>(Got);
        Total += Size;
        // Throws as soon as the data outgrows the recorded size, before that piece reaches the
        // sink.
        if (Total > Stat.size)
            RaiseReadError();
        // The CRC is compared only after the loop, so a mismatch throws after the sink has
        // received every piece.
        Crc = UpdateCrc32(Crc, {Buffer.data(), Size});
        ASink(Buffer.data(), Size);
    }
    if (Total != Stat.size || Crc != Stat.crc)
        RaiseReadError();
}

} // namespace

std::uint64_t TZipReader::EntrySize(std::string_view AName) const {
    return StatEntry(FArchive->Zip.get(), FindEntry(AName)).size;
}

TZipReader::TEntrySizes TZipReader::EntrySizes(std::string_view AName) const {
    const zip_stat_t Stat = StatEntry(FArchive->Zip.get(), FindEntry(AName));
    // The compressed size and method must be known as well, or the entry counts as damaged.
    if (!(Stat.valid & ZIP_STAT_COMP_SIZE) || !(Stat.valid & ZIP_STAT_COMP_METHOD))
        RaiseReadError();
    return {Stat.size, Stat.comp_size, Stat.comp_method == ZIP_CM_STORE};
}

TBytes TZipReader::ReadEntry(std::string_view AName, std::uint64_t AMaxSize) const {
    std::uint64_t Index = FindEntry(AName);
    std::uint64_t Size = StatEntry(FArchive->Zip.get(), Index).size;
    // The entry is refused on its recorded size before any allocation. A recorded size that is too
    // small is caught by the read, which throws once more bytes arrive.
    if (Size > AMaxSize)
        throw EVarnelError("Entry \"" + std::string(AName) + "\" of " + Quoted(FArchivePath) +
                           " is too large to read into memory (" + std::to_string(Size) +
                           " bytes, at most " + std::to_string(AMaxSize) + ").");
    TBytes Bytes;
    // The recorded size is untrusted: grow with the data actually read.
    Bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(Size, ReadChunkSize)));
    ReadIndexTo(FArchive->Zip.get(), Index, AName, [&](const std::uint8_t* AData, std::size_t N) {
        Bytes.insert(Bytes.end(), AData, AData + N);
    });
    return Bytes;
}

void TZipReader::ReadEntryTo(std::string_view AName, const TEntrySink& ASink) const {
    ReadIndexTo(FArchive->Zip.get(), FindEntry(AName), AName, ASink);
}

void TZipReader::ExtractEntryToFile(std::string_view AName, const fs::path& AFilePath) const {
    // The entry is looked up before the file is created, so a missing entry leaves no file, while
    // damaged data leaves a partial one.
    std::uint64_t Index = FindEntry(AName);
    TFile File = TFile::Create(AFilePath);
    ReadIndexTo(FArchive->Zip.get(), Index, AName, [&](const std::uint8_t* AData, std::size_t N) {
        File.Write({AData, N});
    });
    // Reached only after the length and CRC checks have passed.
    File.Close();
}

std::optional<TStoredEntry> TZipReader::StoredEntry(std::string_view AName) const {
    zip_t* Zip = FArchive->Zip.get();
    const std::uint64_t Index = FindEntry(AName);
    zip_stat_t Stat = StatEntry(Zip, Index);
    // libzip must report a stored, unencrypted entry whose compressed and uncompressed sizes are
    // equal.
    const bool Stored = (Stat.valid & ZIP_STAT_COMP_METHOD) && Stat.comp_method == ZIP_CM_STORE &&
                        (Stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                        Stat.encryption_method == ZIP_EM_NONE &&
                        (Stat.valid & ZIP_STAT_COMP_SIZE) && Stat.comp_size == Stat.size;
    const char* Name = zip_get_name(Zip, Index, ZIP_FL_ENC_RAW);
    if (!Stored || !Name)
        return std::nullopt;
    // libzip keeps the data offset to itself: our own reading of the records
    // must land on exactly what libzip describes, or the entry goes the slow way.
    std::optional<TZipDataRange> Range = LocateZipEntryData(FArchivePath, Index, Name);
    // Any disagreement with the parsed records on method, either size or CRC yields nothing rather
    // than an error.
    if (!Range || Range->Method != ZIP_CM_STORE || Range->CompressedSize != Stat.size ||
        Range->Size != Stat.size || Range->Crc32 != Stat.crc)
        return std::nullopt;
    return TStoredEntry{Range->DataOffset, Stat.size, Stat.crc};
}

bool ZipHasEntry(const TZipReader& AArchive, std::string_view AEntryName) {
    return AArchive.HasEntry(AEntryName);
}
