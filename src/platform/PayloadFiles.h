#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

// Unbuffered binary files for the payload pipeline. Failures raise the file
// system's error text naming the file the user asked for.

// Raises "<AWhat> "<path>": <system error text>", e.g. AWhat "Cannot read".
[[noreturn]] void RaiseFileError(std::string_view AWhat, const std::filesystem::path& APath,
                                 int AError = errno);

class TInputFile {
public:
    explicit TInputFile(const std::filesystem::path& APath);
    // Only the ALength bytes from AOffset on (fewer when the file is shorter),
    // as if they were the whole file: a stored entry of an archive.
    TInputFile(const std::filesystem::path& APath, std::uint64_t AOffset, std::uint64_t ALength);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    std::uint64_t Size() const;

    // Reads from the current position until ABuffer is full or the file ends;
    // returns the count read.
    std::size_t Read(std::span<std::uint8_t> ABuffer);

    // Reads at AOffset without moving the current position; same contract.
    std::size_t ReadAt(std::uint64_t AOffset, std::span<std::uint8_t> ABuffer) const;

    // Hands the ALength bytes at AOffset to AUse without copying them (the
    // file is mapped into memory for the call; read into a buffer where it
    // cannot be). False, without calling AUse, when the file ends before.
    // A file that shrinks while mapped raises SIGBUS.
    bool ViewAt(std::uint64_t AOffset, std::size_t ALength,
                const std::function<void(std::span<const std::uint8_t>)>& AUse) const;

private:
    [[noreturn]] void RaiseReadError() const;

    std::filesystem::path FPath;
    int FHandle = -1;
    std::uint64_t FStart = 0;
    std::uint64_t FLength = UINT64_MAX;
    std::uint64_t FPosition = 0;
};

class TOutputFile {
public:
    // Opens an existing file at APath for writing, emptying it; errors name
    // AShownPath (the destination the file will become).
    TOutputFile(const std::filesystem::path& APath, const std::filesystem::path& AShownPath);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::span<const std::uint8_t> AData);

    // Closes the file, reporting a failure that only shows at close.
    void Close();

private:
    [[noreturn]] void RaiseWriteError() const;
    void StartWriteBack();

    std::filesystem::path FShownPath;
    int FHandle = -1;
    std::uint64_t FWritten = 0;
    std::uint64_t FWriteBackStart = 0;
};
