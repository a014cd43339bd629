/*
 * Payload file access whose errors become EVarnelError messages naming the path and the system
 * error. TInputFile reads a window of a file starting at FStart and FLength bytes long, using
 * positional reads, so Read's running FPosition and ReadAt's explicit offsets never disturb each
 * other. ViewAt lends part of that window to a callback, mapped where possible and copied
 * otherwise. TOutputFile truncates an existing file, writes it sequentially, starts write-back for
 * finished 8 MiB stretches and reports a failed close.
 */
#include "platform/PayloadFiles.h"

#include "platform/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Builds messages such as: Cannot read "<path>": followed by the strerror text.
void RaiseFileError(std::string_view AWhat, const std::filesystem::path& APath, int AError) {
    throw EVarnelError(std::string(AWhat) + " \"" + APath.string() +
                       "\": " + std::strerror(AError));
}

TInputFile::TInputFile(const std::filesystem::path& APath) : FPath(APath) {
    FHandle = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        RaiseFileError("Cannot open", FPath);
}

// The window is only recorded here. Size clips it to the file on each call, and a read past the
// file's end just comes back short.
TInputFile::TInputFile(const std::filesystem::path& APath, std::uint64_t AOffset,
                       std::uint64_t ALength)
    : TInputFile(APath) {
    FStart = AOffset;
    FLength = ALength;
}

// The constructor throws when open fails, so FHandle is valid here.
TInputFile::~TInputFile() {
    ::close(FHandle);
}

void TInputFile::RaiseReadError() const {
    RaiseFileError("Cannot read", FPath);
}

std::uint64_t TInputFile::Size() const {
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0)
        RaiseReadError();
    // For example, a directory reports "Is a directory", while a FIFO or device reports "Invalid
    // argument".
    if (!S_ISREG(Info.st_mode)) {
        errno = S_ISDIR(Info.st_mode) ? EISDIR : EINVAL;
        RaiseReadError();
    }
    const auto FileSize = static_cast<std::uint64_t>(Info.st_size);
    // For example, a 100-byte file with FStart 40 and FLength 100 gives min(100, 60) = 60, and
    // FStart of 100 or more gives 0.
    return FileSize <= FStart ? 0 : std::min(FLength, FileSize - FStart);
}

namespace {

// Repeats AReadSome (which reads at most ASize bytes at the given progress
// into the buffer) until the buffer is full or the file ends; answers the
// bytes read, or -1 on an error other than an interruption.
template <typename TReadSome>
std::ptrdiff_t ReadFully(std::span<std::uint8_t> ABuffer, TReadSome&& AReadSome) {
    std::size_t Done = 0;
    while (Done < ABuffer.size()) {
        // The third argument, the bytes done so far, lets the callee compute the absolute file
        // position.
        ssize_t Count = AReadSome(ABuffer.data() + Done, ABuffer.size() - Done, Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return -1;
        // Zero means end of file, and the short count is returned as it stands.
        if (Count == 0)
            break;
        Done += static_cast<std::size_t>(Count);
    }
    return static_cast<std::ptrdiff_t>(Done);
}

} // namespace

std::size_t TInputFile::Read(std::span<std::uint8_t> ABuffer) {
    std::size_t Done = ReadAt(FPosition, ABuffer);
    FPosition += Done;
    return Done;
}

std::size_t TInputFile::ReadAt(std::uint64_t AOffset, std::span<std::uint8_t> ABuffer) const {
    // AOffset is relative to the window. For example, with FLength 10, AOffset 8 and a 5-byte
    // buffer, only 2 bytes are read.
    if (AOffset >= FLength)
        return 0;
    ABuffer = ABuffer.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(ABuffer.size(), FLength - AOffset)));
    const std::uint64_t Start = FStart + AOffset;
    std::ptrdiff_t Done = ReadFully(
        ABuffer, [this, Start](std::uint8_t* AData, std::size_t ASize, std::size_t AProgress) {
            return ::pread(FHandle, AData, ASize, static_cast<off_t>(Start + AProgress));
        });
    if (Done < 0)
        RaiseReadError();
    return static_cast<std::size_t>(Done);
}

namespace {

// A read-only mapping of part of a file, released on every path.
class TMappedBytes {
public:
    TMappedBytes(int AHandle, std::uint64_t AOffset, std::size_t ALength) {
        static const auto PageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        // mmap needs a page-aligned offset. For example, with 4096-byte pages and AOffset 5000,
        // Start is 4096, the mapping is ALength + 904 bytes, and the view begins 904 bytes in.
        const std::uint64_t Start = AOffset - AOffset % PageSize;
        FLength = ALength + static_cast<std::size_t>(AOffset - Start);
        void* Address =
            ::mmap(nullptr, FLength, PROT_READ, MAP_SHARED, AHandle, static_cast<off_t>(Start));
        // On failure FAddress stays null and Bytes() stays empty, which tells ViewAt to fall back
        // to copying.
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

bool TInputFile::ViewAt(std::uint64_t AOffset, std::size_t ALength,
                        const std::function<void(std::span<const std::uint8_t>)>& AUse) const {
    const std::uint64_t Available = Size();
    // The check is written as a subtraction so that AOffset + ALength cannot overflow. It uses the
    // current size, so the view never extends past the file's end.
    if (AOffset > Available || Available - AOffset < ALength)
        return false;
    // Length zero is answered before mapping, so an empty span from Bytes() can only mean a failed
    // mapping.
    if (ALength == 0) {
        AUse({});
        return true;
    }
    TMappedBytes Mapped(FHandle, FStart + AOffset, ALength);
    if (!Mapped.Bytes().empty()) {
        AUse(Mapped.Bytes());
        return true;
    }
    // The copying fallback returns false if the file shrank and the read comes up short.
    std::vector<std::uint8_t> Copy(ALength);
    if (ReadAt(AOffset, Copy) != ALength)
        return false;
    AUse(Copy);
    return true;
}

TOutputFile::TOutputFile(const std::filesystem::path& APath,
                         const std::filesystem::path& AShownPath)
    : FShownPath(AShownPath) {
    // Without O_CREAT the file must already exist, and its contents are truncated. Messages name
    // FShownPath, which can differ from APath.
    FHandle = ::open(APath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (FHandle < 0)
        RaiseWriteError();
}

TOutputFile::~TOutputFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

void TOutputFile::RaiseWriteError() const {
    RaiseFileError("Cannot write", FShownPath);
}

void TOutputFile::Write(std::span<const std::uint8_t> AData) {
    std::size_t Done = 0;
    while (Done < AData.size()) {
        ssize_t Count = ::write(FHandle, AData.data() + Done, AData.size() - Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            RaiseWriteError();
        Done += static_cast<std::size_t>(Count);
    }
    // FWritten is the running total that StartWriteBack measures its stretches against.
    FWritten += AData.size();
    StartWriteBack();
}

// The file is made durable before it is renamed into place. Handing finished
// stretches to the disk as they are written makes that final flush short
// instead of a wait for the whole file. Only a hint: a failure here shows
// again, and is reported, when the file is flushed.
void TOutputFile::StartWriteBack() {
    // 8 << 20 = 8388608 bytes, or 8 MiB.
    constexpr std::uint64_t Stretch = 8u << 20;
    // For example, after writes of 3, 3 and 3 MiB, FWritten reaches 9 MiB and the range from 0 to
    // 9 MiB is handed over. The next hint then waits for another 8 MiB.
    if (FWritten - FWriteBackStart < Stretch)
        return;
    (void)::sync_file_range(FHandle, static_cast<off_t>(FWriteBackStart),
                            static_cast<off_t>(FWritten - FWriteBackStart), SYNC_FILE_RANGE_WRITE);
    FWriteBackStart = FWritten;
}

void TOutputFile::Close() {
    int Handle = FHandle;
    // The handle is cleared before close, so the destructor never closes it a second time, even
    // when close fails and this throws.
    FHandle = -1;
    // close can report write errors that were deferred until now, which is why its result is
    // checked.
    if (::close(Handle) != 0)
        RaiseWriteError();
}
