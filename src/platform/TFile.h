#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

// Raises "<AWhat> "<path>": <system error text>", e.g. AWhat "Cannot read".
[[noreturn]] void RaiseFileError(std::string_view AWhat, const std::filesystem::path& APath,
                                 int AError = errno);

// How the failures of one file begin; the file's name in quotes and the
// system's error text follow (RaiseFileError).
struct TFileWording {
    std::string_view Open;  // opening it, or asking the system about it
    std::string_view Read;  // reading it
    std::string_view Write; // writing, growing or closing it
};

// A file the program reads: "Cannot open", then "Cannot read".
inline constexpr TFileWording ReadingWording{"Cannot open", "Cannot read", "Cannot write"};
// A file the program produces: every failure, opening included, is "Cannot write".
inline constexpr TFileWording WritingWording{"Cannot write", "Cannot read", "Cannot write"};

// What the system knows about an open file.
struct TFileStatus {
    bool Regular = false;
    std::uint64_t Size = 0;
    std::uint64_t BlockSize = 0;
    std::time_t Modified = 0;
};

// An open file, held by its descriptor and closed with it. Nothing is
// buffered: what Write wrote is in the file when it returns, for every other
// reader too. Read, ReadExactly and Write work at a current position that
// they move on; ReadAt, ViewAt and WriteAt at a given offset. Every failure
// raises EVarnelError worded as the file's TFileWording says, naming the
// file the user knows (ShownPath).
class TFile {
public:
    // An existing file, for reading. Opening does not wait: a FIFO without a
    // writer opens at once, for the caller to see what it is (Status).
    static TFile OpenToRead(const std::filesystem::path& APath,
                            const TFileWording& AWording = ReadingWording);
    // A new file, or the file of that name emptied, for writing; a new one
    // gets mode 0666 less the umask. A symbolic link under that name is refused
    // (ELOOP), never followed.
    static TFile Create(const std::filesystem::path& APath,
                        const TFileWording& AWording = WritingWording);
    // Takes over AHandle, a descriptor of the file APath.
    static TFile Adopt(int AHandle, const std::filesystem::path& APath,
                       const TFileWording& AWording = WritingWording);
    // Takes over AHandle, a stream such as standard output (a pipe, a
    // terminal, or a file the shell opened, perhaps shared with others):
    // Write appends at the stream's own position; the other writing and the
    // reading operations are not for it. AName is what failures call it.
    static TFile AdoptStream(int AHandle, const std::filesystem::path& AName,
                             const TFileWording& AWording = WritingWording);

    TFile() = default; // no file
    ~TFile();
    TFile(TFile&& AOther) noexcept;
    TFile& operator=(TFile&& AOther) noexcept;

    bool IsOpen() const { return FHandle >= 0; }
    // The descriptor, for the system calls this class does not wrap.
    int Handle() const { return FHandle; }

    // The name failures report: the path it was opened by, unless ShowAs gave
    // another (the destination a temporary file will become).
    const std::filesystem::path& ShownPath() const { return FShownPath; }
    void ShowAs(const std::filesystem::path& APath) { FShownPath = APath; }

    // Raises the file's open failure when the system cannot tell.
    TFileStatus Status() const;

    // ---- Reading

    // From now on only the ALength bytes from AOffset on (fewer when the file
    // is shorter) are seen, as if they were the whole file: a stored entry of
    // an archive.
    void LimitTo(std::uint64_t AOffset, std::uint64_t ALength);

    // The bytes there are to read. Something other than a regular file raises
    // the read failure (EISDIR for a folder).
    std::uint64_t Size() const;

    // Reads until ABuffer is full or the file ends; returns the count read.
    std::size_t Read(std::span<std::uint8_t> ABuffer);

    // Reads at AOffset without moving the current position; same contract.
    std::size_t ReadAt(std::uint64_t AOffset, std::span<std::uint8_t> ABuffer) const;

    // Fills ABuffer; a file that ends before raises the read failure with
    // ENODATA (it changed while it was read).
    void ReadExactly(std::span<std::uint8_t> ABuffer);

    // Hands the ALength bytes at AOffset to AUse without copying them (the
    // file is mapped into memory for the call; read into a buffer where it
    // cannot be). False, without calling AUse, when the file ends before.
    // A file that shrinks while mapped raises SIGBUS.
    [[nodiscard]] bool ViewAt(std::uint64_t AOffset, std::size_t ALength,
                              const std::function<void(std::span<const std::uint8_t>)>& AUse) const;

    // ---- Writing

    std::uint64_t Position() const { return FPosition; }
    // Moves the current position to the end of the file.
    void SeekToEnd();

    void Write(std::span<const std::uint8_t> AData);
    void WriteAt(std::uint64_t AOffset, std::span<const std::uint8_t> AData);

    // Shifts the whole content, and the current position with it, up by
    // ALength bytes (a multiple of the block size) without moving data,
    // where the file system can; false where it cannot, the file unchanged.
    [[nodiscard]] bool InsertAtStart(std::uint64_t ALength);

    // Waits until the file's data is on disk, as far as the system can tell.
    // Failures are not reported: Close reports what shows of them.
    void SyncToDisk();

    // Closes the file, reporting a failure that only shows at close.
    void Close();

    [[noreturn]] void RaiseOpenError(int AError = errno) const;
    [[noreturn]] void RaiseReadError(int AError = errno) const;
    [[noreturn]] void RaiseWriteError(int AError = errno) const;

private:
    TFile(int AHandle, const std::filesystem::path& APath, const TFileWording& AWording);
    void StartWriteBack();
    void WriteToStream(std::span<const std::uint8_t> AData);

    int FHandle = -1;
    std::filesystem::path FShownPath;
    TFileWording FWording = ReadingWording;
    std::uint64_t FStart = 0;
    std::uint64_t FLength = UINT64_MAX;
    std::uint64_t FPosition = 0;
    std::uint64_t FWriteBackStart = 0;
    bool FStream = false;
};
