/*
 * Wraps a file descriptor with unbuffered reads and writes. Reads use pread at FStart plus the
 * offset and are clipped to FLength, so LimitTo turns part of a file into a whole one. Writes use
 * pwrite at FPosition, or plain write for adopted streams. Every 8 MiB of writing, the kernel is
 * told to start flushing. ViewAt maps the requested bytes with TMappedBytes, or copies them
 * through ReadAt when mapping fails. Every failure goes through RaiseFileError, with the wording
 * chosen for the file.
 */
#include "platform/TFile.h"

#include "platform/Error.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

void RaiseFileError(std::string_view AWhat, const fs::path& APath, int AError) {
    // AError is passed in rather than read here, so the errno of the failing call is reported even
    // after building the message.
    throw EVarnelError(std::string(AWhat) + " \"" + APath.string() +
                       "\": " + std::strerror(AError));
}

namespace {

int OpenHandle(const fs::path& APath, int AFlags, std::string_view AFailure) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts. The 0666 mode only
    // matters when O_CREAT makes a new file, and the umask still applies.
    const int Handle = ::open(APath.c_str(), AFlags | O_CLOEXEC, 0666);
    if (Handle < 0)
        RaiseFileError(AFailure, APath);
    return Handle;
}

// A read-only mapping of part of a file, released on every path.
class TMappedBytes {
public:
    TMappedBytes(int AHandle, std::uint64_t AOffset, std::size_t ALength) {
        // mmap needs a page-aligned offset, so the page size is looked up once and kept.
        static const auto PageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        // Rounds down to a page boundary, e.g. page 4096, AOffset 10000: Start 8192, the mapping
        // is ALength + 1808 bytes long, and FBytes begins 1808 bytes into it.
        const std::uint64_t Start = AOffset - AOffset % PageSize;
        FLength = ALength + static_cast<std::size_t>(AOffset - Start);
        void* Address =
            ::mmap(nullptr, FLength, PROT_READ, MAP_SHARED, AHandle, static_cast<off_t>(Start));
        // On failure FAddress stays null and Bytes() is empty, which ViewAt takes as the sign to
        // read instead.
        if (Address == MAP_FAILED)
            return;
        FAddress = static_cast<std::uint8_t*>(Address);
        FBytes = {FAddress + (AOffset - Start), ALength};
    }
    ~TMappedBytes() {
        if (FAddress)
            ::munmap(FAddress, FLength);
    }
    TMappedBytes(const TMappedBytes&) = delete;
    TMappedBytes& operator=(const TMappedBytes&) = delete;

    // Empty when the file could not be mapped.
    std::span<const std::uint8_t> Bytes() const { return FBytes; }

private:
    std::uint8_t* FAddress = nullptr;
    std::size_t FLength = 0;
    std::span<const std::uint8_t> FBytes;
};

} // namespace

TFile::TFile(int AHandle, const fs::path& APath, const TFileWording& AWording)
    : FHandle(AHandle), FShownPath(APath), FWording(AWording) {}

// Without O_NONBLOCK, opening a FIFO waits for a writer; a reader can then
// see what it opened and refuse it. Reads block as usual afterwards.
TFile TFile::OpenToRead(const fs::path& APath, const TFileWording& AWording) {
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal.
    const int Handle = OpenHandle(APath, O_RDONLY | O_NONBLOCK | O_NOCTTY, AWording.Open);
    const int Flags = ::fcntl(Handle, F_GETFL);
    if (Flags >= 0)
        (void)::fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK);
    return TFile(Handle, APath, AWording);
}

// O_NOFOLLOW: a symbolic link planted under the name must not redirect what
// is written.
TFile TFile::Create(const fs::path& APath, const TFileWording& AWording) {
    return TFile(OpenHandle(APath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, AWording.Open), APath,
                 AWording);
}

TFile TFile::Adopt(int AHandle, const fs::path& APath, const TFileWording& AWording) {
    return TFile(AHandle, APath, AWording);
}

TFile TFile::AdoptStream(int AHandle, const fs::path& AName, const TFileWording& AWording) {
    TFile File(AHandle, AName, AWording);
    // Makes Write use write() at the stream's own position instead of pwrite at FPosition.
    File.FStream = true;
    return File;
}

TFile::~TFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// The source keeps -1, so its destructor closes nothing.
TFile::TFile(TFile&& AOther) noexcept
    : FHandle(std::exchange(AOther.FHandle, -1)), FShownPath(std::move(AOther.FShownPath)),
      FWording(AOther.FWording), FStart(AOther.FStart), FLength(AOther.FLength),
      FPosition(AOther.FPosition), FWriteBackStart(AOther.FWriteBackStart),
      FStream(AOther.FStream) {}

TFile& TFile::operator=(TFile&& AOther) noexcept {
    if (this != &AOther) {
        // The self-check matters here: without it, the descriptor about to be taken over would be
        // closed first.
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = std::exchange(AOther.FHandle, -1);
        FShownPath = std::move(AOther.FShownPath);
        FWording = AOther.FWording;
        FStart = AOther.FStart;
        FLength = AOther.FLength;
        FPosition = AOther.FPosition;
        FWriteBackStart = AOther.FWriteBackStart;
        FStream = AOther.FStream;
    }
    return *this;
}

void TFile::RaiseOpenError(int AError) const {
    RaiseFileError(FWording.Open, FShownPath, AError);
}

void TFile::RaiseReadError(int AError) const {
    RaiseFileError(FWording.Read, FShownPath, AError);
}

void TFile::RaiseWriteError(int AError) const {
    RaiseFileError(FWording.Write, FShownPath, AError);
}

TFileStatus TFile::Status() const {
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0)
        RaiseOpenError();
    // Size is the whole file's size; any LimitTo window is ignored here, unlike Size().
    return {S_ISREG(Info.st_mode), static_cast<std::uint64_t>(Info.st_size),
            static_cast<std::uint64_t>(Info.st_blksize), Info.st_mtim.tv_sec};
}

// ---- Reading ----------------------------------------------------------------

void TFile::LimitTo(std::uint64_t AOffset, std::uint64_t ALength) {
    // Offsets given to ReadAt and ViewAt become relative to AOffset. The default FLength of
    // UINT64_MAX means no limit.
    FStart = AOffset;
    FLength = ALength;
    FPosition = 0;
}

std::uint64_t TFile::Size() const {
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0)
        RaiseReadError();
    if (!S_ISREG(Info.st_mode))
        RaiseReadError(S_ISDIR(Info.st_mode) ? EISDIR : EINVAL);
    const auto FileSize = static_cast<std::uint64_t>(Info.st_size);
    // E.g. a 100-byte file, FStart 40, FLength 100 gives min(100, 60) = 60. With FStart 120 the
    // window lies past the end and gives 0.
    return FileSize <= FStart ? 0 : std::min(FLength, FileSize - FStart);
}

std::size_t TFile::Read(std::span<std::uint8_t> ABuffer) {
    std::size_t Done = ReadAt(FPosition, ABuffer);
    FPosition += Done;
    return Done;
}

std::size_t TFile::ReadAt(std::uint64_t AOffset, std::span<std::uint8_t> ABuffer) const {
    // Clips the read to the window, e.g. FLength 50, AOffset 40, a 20-byte buffer: only 10 bytes
    // are asked for.
    if (AOffset >= FLength)
        return 0;
    ABuffer = ABuffer.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(ABuffer.size(), FLength - AOffset)));
    const std::uint64_t Start = FStart + AOffset;
    std::size_t Done = 0;
    while (Done < ABuffer.size()) {
        ssize_t Count = ::pread(FHandle, ABuffer.data() + Done, ABuffer.size() - Done,
                                static_cast<off_t>(Start + Done));
        // A signal interrupting pread is retried, not reported.
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            RaiseReadError();
        // pread returning 0 is end of file: the short count is returned, not an error.
        if (Count == 0)
            break;
        Done += static_cast<std::size_t>(Count);
    }
    return Done;
}

void TFile::ReadExactly(std::span<std::uint8_t> ABuffer) {
    // Read has already moved the position by the bytes it got, even when it raises here.
    if (Read(ABuffer) != ABuffer.size())
        RaiseReadError(ENODATA);
}

bool TFile::ViewAt(std::uint64_t AOffset, std::size_t ALength,
                   const std::function<void(std::span<const std::uint8_t>)>& AUse) const {
    // Size() raises for anything but a regular file, so a pipe never reaches mmap.
    const std::uint64_t Available = Size();
    // Compared by subtraction so that AOffset + ALength cannot overflow.
    if (AOffset > Available || Available - AOffset < ALength)
        return false;
    // mmap refuses a zero length, so an empty view is handed over without mapping.
    if (ALength == 0) {
        AUse({});
        return true;
    }
    // The mapping takes absolute file offsets, hence FStart is added to the window offset.
    TMappedBytes Mapped(FHandle, FStart + AOffset, ALength);
    if (!Mapped.Bytes().empty()) {
        AUse(Mapped.Bytes());
        return true;
    }
    // The file may have shrunk since Size(), so a short read returns false rather than handing
    // over partly filled bytes.
    std::vector<std::uint8_t> Copy(ALength);
    if (ReadAt(AOffset, Copy) != ALength)
        return false;
    AUse(Copy);
    return true;
}

// ---- Writing ----------------------------------------------------------------

void TFile::SeekToEnd() {
    // Status() raises with the open wording when fstat fails. Pending write-back starts afresh at
    // the new end.
    FPosition = Status().Size;
    FWriteBackStart = FPosition;
}

void TFile::Write(std::span<const std::uint8_t> AData) {
    // Streams skip the write-back hint; their FPosition only counts bytes written.
    if (FStream) {
        WriteToStream(AData);
        return;
    }
    WriteAt(FPosition, AData);
    // Advanced only after every byte is written; a raised failure leaves FPosition where it was.
    FPosition += AData.size();
    StartWriteBack();
}

void TFile::WriteAt(std::uint64_t AOffset, std::span<const std::uint8_t> AData) {
    std::size_t Done = 0;
    while (Done < AData.size()) {
        // pwrite may write fewer bytes than asked, so the loop goes on from Done.
        ssize_t Count = ::pwrite(FHandle, AData.data() + Done, AData.size() - Done,
                                 static_cast<off_t>(AOffset + Done));
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            RaiseWriteError();
        Done += static_cast<std::size_t>(Count);
    }
}

// A pipe or terminal has no offsets, and a shared file its own position.
void TFile::WriteToStream(std::span<const std::uint8_t> AData) {
    std::size_t Done = 0;
    while (Done < AData.size()) {
        ssize_t Count = ::write(FHandle, AData.data() + Done, AData.size() - Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            RaiseWriteError();
        Done += static_cast<std::size_t>(Count);
    }
    // Counts the bytes written, not the stream's offset, which other writers may share.
    FPosition += Done;
}

// A file written here is usually made durable before it is renamed into
// place. Handing finished stretches to the disk as they are written makes
// that final flush short instead of a wait for the whole file. Only a hint: a
// failure here shows again, and is reported, when the file is flushed.
void TFile::StartWriteBack() {
    // E.g. 3 MiB writes from position 0: the first hint covers 0 to 9 MiB, the next 9 to 18 MiB.
    constexpr std::uint64_t Stretch = 8u << 20;
    // A position that moved back (e.g. after LimitTo) would make the subtraction below wrap
    // around, so the pending stretch restarts there.
    if (FPosition < FWriteBackStart)
        FWriteBackStart = FPosition;
    if (FPosition - FWriteBackStart < Stretch)
        return;
    (void)::sync_file_range(FHandle, static_cast<off_t>(FWriteBackStart),
                            static_cast<off_t>(FPosition - FWriteBackStart), SYNC_FILE_RANGE_WRITE);
    FWriteBackStart = FPosition;
}

bool TFile::InsertAtStart(std::uint64_t ALength) {
    // Inserting at offset 0 moves every existing byte up by ALength, so positions already taken
    // move with them.
    if (::fallocate(FHandle, FALLOC_FL_INSERT_RANGE, 0, static_cast<off_t>(ALength)) == 0) {
        FPosition += ALength;
        FWriteBackStart += ALength;
        return true;
    }
    // These codes mean the file system or kernel cannot insert ranges; any other failure is a real
    // write error.
    if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS || errno == ENODEV)
        return false;
    RaiseWriteError();
}

void TFile::SyncToDisk() {
    (void)::fsync(FHandle);
}

void TFile::Close() {
    // The handle is given up before closing, so the destructor never closes it a second time, even
    // when close fails.
    const int Handle = std::exchange(FHandle, -1);
    if (::close(Handle) != 0)
        RaiseWriteError();
}
