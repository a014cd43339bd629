// Writes containers. The ZIP records are our own (ZipLayout) so that the
// payload, the bulk of every container, can be written once, straight into the
// container file, instead of being copied into it by an archive library.
#include "container/zip/TVarnelContainer.h"
#include "container/zip/Checksums.h"
#include "container/zip/ZipLayout.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TFile.h"
#include "platform/TempFile.h"

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CopyPieceSize = 1u << 20;
constexpr const char* PackagePrefix = ".varnel-package-";

// A source file of a stored entry: a missing or unreadable one is reported
// with its name before anything is written.
constexpr TFileWording SourceWording{"Cannot open file", "Cannot read file", "Cannot write"};

TFile OpenSource(const fs::path& APath, TFileStatus& AStatus) {
    TFile Source = TFile::OpenToRead(APath, SourceWording);
    AStatus = Source.Status();
    if (!AStatus.Regular)
        Source.RaiseOpenError(EISDIR);
    return Source;
}

// Bytes packaged of all the entries' bytes, for the caller's progress function.
class TPackageProgress {
public:
    TPackageProgress(const TProgressFunction& AProgress, std::uint64_t ATotal)
        : FProgress(AProgress), FTotal(ATotal) {}
    void Add(std::uint64_t ABytes) {
        FDone += ABytes;
        if (FProgress)
            FProgress(TProgressPhase::Packaging, std::min(FDone, FTotal), FTotal);
    }

private:
    const TProgressFunction& FProgress;
    std::uint64_t FTotal;
    std::uint64_t FDone = 0;
};

// Only for the progress total: a file that cannot be read is reported, with
// its name, when it is copied.
std::uint64_t SizeOfFile(const fs::path& APath) {
    std::error_code Ec;
    const std::uint64_t Size = APath.empty() ? 0 : fs::file_size(APath, Ec);
    return Ec ? 0 : Size;
}

constexpr std::uint16_t StoredMethod = 0, DeflatedMethod = 8;

TZipEntryInfo StoredEntryInfo(std::string_view AName, std::uint32_t ACrc32, std::uint64_t ASize,
                              std::time_t AModified) {
    return {.Name = std::string(AName),
            .Method = StoredMethod,
            .Crc32 = ACrc32,
            .CompressedSize = ASize,
            .Size = ASize,
            .ModifiedTime = AModified};
}

// The manifest, raw-deflated as a ZIP entry's data.
struct TDeflatedEntry {
    TZipEntryInfo Info;
    TBytes Data;
};

TDeflatedEntry DeflateEntry(std::string_view AName, std::string_view AText) {
    z_stream Stream{};
    if (deflateInit2(&Stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EVarnelError("Cannot compress the manifest.");
    TBytes Data(deflateBound(&Stream, static_cast<uLong>(AText.size())));
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AText.data()));
    Stream.avail_in = static_cast<uInt>(AText.size());
    Stream.next_out = Data.data();
    Stream.avail_out = static_cast<uInt>(Data.size());
    const int Result = deflate(&Stream, Z_FINISH);
    Data.resize(Stream.total_out);
    deflateEnd(&Stream);
    if (Result != Z_STREAM_END)
        throw EVarnelError("Cannot compress the manifest.");
    const auto* Bytes = reinterpret_cast<const Bytef*>(AText.data());
    TZipEntryInfo Info{.Name = std::string(AName),
                       .Method = DeflatedMethod,
                       .Crc32 = UpdateCrc32(0, {Bytes, AText.size()}),
                       .CompressedSize = Data.size(),
                       .Size = AText.size(),
                       .ModifiedTime = std::chrono::system_clock::to_time_t(NowUtc())};
    return {std::move(Info), std::move(Data)};
}

void AppendDeflated(TFile& AFile, TDeflatedEntry& AEntry, TPackageProgress& AProgress) {
    AEntry.Info.LocalHeaderOffset = AFile.Position();
    AFile.Write(BuildLocalHeader(AEntry.Info));
    AFile.Write(AEntry.Data);
    AProgress.Add(AEntry.Info.Size);
}

// Copies a file into the archive as a stored entry, computing its CRC-32 on
// the way; the local header is written again once the CRC-32 is known.
TZipEntryInfo AppendStoredFile(TFile& AFile, std::string_view AName, const fs::path& ASource,
                               TPackageProgress& AProgress) {
    TFileStatus Status;
    TFile Source = OpenSource(ASource, Status);
    TZipEntryInfo Info = StoredEntryInfo(AName, 0, Status.Size, Status.Modified);
    Info.LocalHeaderOffset = AFile.Position();
    AFile.Write(BuildLocalHeader(Info));
    std::vector<std::uint8_t> Piece(CopyPieceSize);
    std::uint32_t Crc = 0;
    for (std::uint64_t Done = 0; Done < Info.Size;) {
        auto Want = std::span(Piece).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(Piece.size(), Info.Size - Done)));
        Source.ReadExactly(Want);
        Crc = UpdateCrc32(Crc, Want);
        AFile.Write(Want);
        Done += Want.size();
        AProgress.Add(Want.size());
    }
    Info.Crc32 = Crc;
    AFile.WriteAt(Info.LocalHeaderOffset, BuildLocalHeader(Info));
    return Info;
}

// Metadata entry and central directory: the same for both ways of packaging.
// The temporary file is then complete and can be committed.
void FinishPackage(TTempFile& AFile, std::vector<TZipEntryInfo> AEntries,
                   const fs::path& AMetadataPath, TPackageProgress& AProgress) {
    TFile& File = AFile.File();
    if (!AMetadataPath.empty())
        AEntries.push_back(AppendStoredFile(File, MetadataEntryName, AMetadataPath, AProgress));
    File.Write(BuildCentralDirectory(AEntries, File.Position()));
    AFile.Complete();
    // One last report before the file becomes the container, so that a stop
    // requested until now still leaves nothing.
    AProgress.Add(0);
}

// Room in front of the payload for the manifest entry and the payload's
// header: whole blocks, the remainder taken up by padding in the manifest's
// header. Nothing when that padding would not fit a header.
[[nodiscard]] std::optional<std::uint64_t> RoomInFront(std::uint64_t ANeeded,
                                                       std::uint64_t ABlockSize) {
    constexpr std::uint64_t MaxPadding = 32768;
    if (ABlockSize == 0)
        return std::nullopt;
    std::uint64_t Room = (ANeeded + ABlockSize - 1) / ABlockSize * ABlockSize;
    if (Room != ANeeded && Room - ANeeded < MinZipPadding)
        Room += ABlockSize;
    if (Room - ANeeded > MaxPadding)
        return std::nullopt;
    return Room;
}

} // namespace

void TVarnelContainer::CreatePackage(const fs::path& AEncryptedPayloadPath,
                                     std::string_view AManifestJSON, const fs::path& AOutputPath,
                                     const fs::path& AMetadataPath,
                                     const TProgressFunction& AProgress) {
    TDeflatedEntry Manifest = DeflateEntry(ManifestEntryName, AManifestJSON);
    TPackageProgress Progress(AProgress, AManifestJSON.size() + SizeOfFile(AEncryptedPayloadPath) +
                                             SizeOfFile(AMetadataPath));
    TTempFile Temp(FolderOf(AOutputPath), PackagePrefix);
    TFile& File = Temp.File();
    File.ShowAs(AOutputPath);
    AppendDeflated(File, Manifest, Progress);
    TZipEntryInfo Payload =
        AppendStoredFile(File, PayloadEntryName, AEncryptedPayloadPath, Progress);
    FinishPackage(Temp, {Manifest.Info, Payload}, AMetadataPath, Progress);
    Temp.CommitTo(AOutputPath);
}

void TVarnelContainer::PackageInPlace(TTempFile& APayloadFile, std::uint32_t APayloadCrc32,
                                      std::string_view AManifestJSON, const fs::path& AOutputPath,
                                      const fs::path& AMetadataPath,
                                      const TProgressFunction& AProgress) {
    TDeflatedEntry Manifest = DeflateEntry(ManifestEntryName, AManifestJSON);
    TFile& File = APayloadFile.File();
    File.ShowAs(AOutputPath);
    const TFileStatus Status = File.Status();
    File.SeekToEnd();
    TZipEntryInfo Payload =
        StoredEntryInfo(PayloadEntryName, APayloadCrc32, Status.Size, Status.Modified);
    const std::uint64_t Needed =
        LocalHeaderSize(Manifest.Info) + Manifest.Data.size() + LocalHeaderSize(Payload);
    std::optional<std::uint64_t> Room = RoomInFront(Needed, Status.BlockSize);
    if (!Room || !File.InsertAtStart(*Room)) {
        CreatePackage(APayloadFile.Path(), AManifestJSON, AOutputPath, AMetadataPath, AProgress);
        return;
    }
    TBytes Front = BuildLocalHeader(Manifest.Info, static_cast<std::size_t>(*Room - Needed));
    Front.insert(Front.end(), Manifest.Data.begin(), Manifest.Data.end());
    Payload.LocalHeaderOffset = Front.size();
    TBytes PayloadHeader = BuildLocalHeader(Payload);
    Front.insert(Front.end(), PayloadHeader.begin(), PayloadHeader.end());
    File.WriteAt(0, Front);
    TPackageProgress Progress(AProgress, SizeOfFile(AMetadataPath));
    FinishPackage(APayloadFile, {Manifest.Info, Payload}, AMetadataPath, Progress);
    APayloadFile.CommitTo(AOutputPath);
}
