// Writes containers. The ZIP records are our own (ZipLayout) so that the
// payload, the bulk of every container, can be written once, straight into the
// container file, instead of being copied into it by an archive library.
#include "container/zip/TVarnelContainer.h"
#include "container/zip/Checksums.h"
#include "container/zip/ZipLayout.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/PayloadFiles.h"
#include "platform/TempFile.h"

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CopyPieceSize = 1u << 20;
constexpr const char* PackagePrefix = ".varnel-package-";

// A source file of a stored entry: a missing or unreadable one is reported
// with its name before anything is written.
class TSourceFile {
public:
    explicit TSourceFile(const fs::path& APath) : FPath(APath) {
        FHandle = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
        if (FHandle < 0 || ::fstat(FHandle, &FStatus) != 0)
            RaiseFileError("Cannot open file", APath);
        if (!S_ISREG(FStatus.st_mode))
            RaiseFileError("Cannot open file", APath, EISDIR);
    }
    ~TSourceFile() { ::close(FHandle); }
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    std::uint64_t Size() const { return static_cast<std::uint64_t>(FStatus.st_size); }
    std::time_t Modified() const { return FStatus.st_mtim.tv_sec; }

    // Fills ABuffer; a file that ends early changed under us.
    void ReadExactly(std::span<std::uint8_t> ABuffer) {
        std::size_t Done = 0;
        while (Done < ABuffer.size()) {
            ssize_t Count = ::read(FHandle, ABuffer.data() + Done, ABuffer.size() - Done);
            if (Count < 0 && errno == EINTR)
                continue;
            if (Count <= 0)
                RaiseFileError("Cannot read file", FPath, Count == 0 ? ENODATA : errno);
            Done += static_cast<std::size_t>(Count);
        }
    }

private:
    fs::path FPath;
    int FHandle = -1;
    struct stat FStatus {};
};

// The container file being written; errors name the container the user asked for.
class TPackageFile {
public:
    TPackageFile(const fs::path& APath, const fs::path& AShownPath) : FShownPath(AShownPath) {
        FHandle = ::open(APath.c_str(), O_RDWR | O_CLOEXEC);
        struct stat Status {};
        if (FHandle < 0 || ::fstat(FHandle, &Status) != 0)
            RaiseWriteError();
        FEnd = static_cast<std::uint64_t>(Status.st_size);
        FBlockSize = static_cast<std::uint64_t>(Status.st_blksize);
        FModified = Status.st_mtim.tv_sec;
    }
    ~TPackageFile() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TPackageFile(const TPackageFile&) = delete;
    TPackageFile& operator=(const TPackageFile&) = delete;

    std::uint64_t End() const { return FEnd; }
    std::uint64_t BlockSize() const { return FBlockSize; }
    std::time_t Modified() const { return FModified; }

    void WriteAt(std::uint64_t AOffset, std::span<const std::uint8_t> AData) {
        std::size_t Done = 0;
        while (Done < AData.size()) {
            ssize_t Count = ::pwrite(FHandle, AData.data() + Done, AData.size() - Done,
                                     static_cast<off_t>(AOffset + Done));
            if (Count < 0 && errno == EINTR)
                continue;
            if (Count < 0)
                RaiseWriteError();
            Done += static_cast<std::size_t>(Count);
        }
        FEnd = std::max<std::uint64_t>(FEnd, AOffset + AData.size());
    }

    void Append(std::span<const std::uint8_t> AData) { WriteAt(FEnd, AData); }

    // Shifts the whole content up by ALength bytes (a multiple of the block
    // size) without moving data, where the file system can; false where it
    // cannot, the file unchanged.
    bool InsertAtStart(std::uint64_t ALength) {
        if (::fallocate(FHandle, FALLOC_FL_INSERT_RANGE, 0, static_cast<off_t>(ALength)) == 0) {
            FEnd += ALength;
            return true;
        }
        if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS || errno == ENODEV)
            return false;
        RaiseWriteError();
    }

    void Close() {
        int Handle = FHandle;
        FHandle = -1;
        if (::close(Handle) != 0)
            RaiseWriteError();
    }

private:
    [[noreturn]] void RaiseWriteError() const { RaiseFileError("Cannot write", FShownPath); }

    fs::path FShownPath;
    int FHandle = -1;
    std::uint64_t FEnd = 0;
    std::uint64_t FBlockSize = 4096;
    std::time_t FModified = 0;
};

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

void AppendDeflated(TPackageFile& AFile, TDeflatedEntry& AEntry, TPackageProgress& AProgress) {
    AEntry.Info.LocalHeaderOffset = AFile.End();
    AFile.Append(BuildLocalHeader(AEntry.Info));
    AFile.Append(AEntry.Data);
    AProgress.Add(AEntry.Info.Size);
}

// Copies a file into the archive as a stored entry, computing its CRC-32 on
// the way; the local header is written again once the CRC-32 is known.
TZipEntryInfo AppendStoredFile(TPackageFile& AFile, std::string_view AName, const fs::path& ASource,
                               TPackageProgress& AProgress) {
    TSourceFile Source(ASource);
    TZipEntryInfo Info = StoredEntryInfo(AName, 0, Source.Size(), Source.Modified());
    Info.LocalHeaderOffset = AFile.End();
    AFile.Append(BuildLocalHeader(Info));
    std::vector<std::uint8_t> Piece(CopyPieceSize);
    std::uint32_t Crc = 0;
    for (std::uint64_t Done = 0; Done < Info.Size;) {
        auto Want = std::span(Piece).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(Piece.size(), Info.Size - Done)));
        Source.ReadExactly(Want);
        Crc = UpdateCrc32(Crc, Want);
        AFile.Append(Want);
        Done += Want.size();
        AProgress.Add(Want.size());
    }
    Info.Crc32 = Crc;
    AFile.WriteAt(Info.LocalHeaderOffset, BuildLocalHeader(Info));
    return Info;
}

// Metadata entry and central directory: the same for both ways of packaging.
void FinishPackage(TPackageFile& AFile, std::vector<TZipEntryInfo> AEntries,
                   const fs::path& AMetadataPath, TPackageProgress& AProgress) {
    if (!AMetadataPath.empty())
        AEntries.push_back(AppendStoredFile(AFile, MetadataEntryName, AMetadataPath, AProgress));
    AFile.Append(BuildCentralDirectory(AEntries, AFile.End()));
    AFile.Close();
}

// Room in front of the payload for the manifest entry and the payload's
// header: whole blocks, the remainder taken up by padding in the manifest's
// header. Nothing when that padding would not fit a header.
std::optional<std::uint64_t> RoomInFront(std::uint64_t ANeeded, std::uint64_t ABlockSize) {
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
    TPackageFile File(Temp.Path(), AOutputPath);
    AppendDeflated(File, Manifest, Progress);
    TZipEntryInfo Payload =
        AppendStoredFile(File, PayloadEntryName, AEncryptedPayloadPath, Progress);
    FinishPackage(File, {Manifest.Info, Payload}, AMetadataPath, Progress);
    Temp.CommitTo(AOutputPath);
}

void TVarnelContainer::PackageInPlace(TTempFile& APayloadFile, std::uint32_t APayloadCrc32,
                                      std::string_view AManifestJSON, const fs::path& AOutputPath,
                                      const fs::path& AMetadataPath,
                                      const TProgressFunction& AProgress) {
    TDeflatedEntry Manifest = DeflateEntry(ManifestEntryName, AManifestJSON);
    std::optional<TPackageFile> File(std::in_place, APayloadFile.Path(), AOutputPath);
    const std::uint64_t PayloadSize = File->End();
    TZipEntryInfo Payload =
        StoredEntryInfo(PayloadEntryName, APayloadCrc32, PayloadSize, File->Modified());
    const std::uint64_t Needed =
        LocalHeaderSize(Manifest.Info) + Manifest.Data.size() + LocalHeaderSize(Payload);
    std::optional<std::uint64_t> Room = RoomInFront(Needed, File->BlockSize());
    if (!Room || !File->InsertAtStart(*Room)) {
        File.reset();
        CreatePackage(APayloadFile.Path(), AManifestJSON, AOutputPath, AMetadataPath, AProgress);
        return;
    }
    TBytes Front = BuildLocalHeader(Manifest.Info, static_cast<std::size_t>(*Room - Needed));
    Front.insert(Front.end(), Manifest.Data.begin(), Manifest.Data.end());
    Payload.LocalHeaderOffset = Front.size();
    TBytes PayloadHeader = BuildLocalHeader(Payload);
    Front.insert(Front.end(), PayloadHeader.begin(), PayloadHeader.end());
    File->WriteAt(0, Front);
    TPackageProgress Progress(AProgress, SizeOfFile(AMetadataPath));
    FinishPackage(*File, {Manifest.Info, Payload}, AMetadataPath, Progress);
    APayloadFile.CommitTo(AOutputPath);
}
