#pragma once

#include "container/payload/TPayloadProcessor.h"
#include "platform/Progress.h"
#include "platform/TempFile.h"

#include <atomic>
#include <future>
#include <optional>
#include <string>

class TZipReader;

// The payload entry of a container being decrypted, and the two checks its
// bytes must pass: the entry's CRC-32 and the manifest's SHA-256. A stored
// entry is read where it lies in the container and both checks run on a
// background thread while decryption goes on; any other entry is copied out
// once and checked on the way. Either way the answers are asked for when the
// order of checks needs them.
class TContainerPayload {
public:
    // Raises "The specified file was not found" when there is no such entry.
    TContainerPayload(const TZipReader& AArchive, std::string_view AName,
                      const TProgressFunction& AProgress);
    ~TContainerPayload();
    TContainerPayload(const TContainerPayload&) = delete;
    TContainerPayload& operator=(const TContainerPayload&) = delete;

    const TPayloadLocation& Location() const { return FLocation; }

    // Raises "Error reading zip file" when the bytes cannot be read or do not
    // match the entry's CRC-32.
    void CheckReadable() const;

    // Base64 SHA-256 of the payload bytes.
    std::string HashBase64() const;

private:
    void CopyOut(const TZipReader& AArchive, std::string_view AName,
                 const TProgressFunction& AProgress);
    void CheckInPlace();

    struct TDigest {
        std::uint32_t Crc32 = 0;
        std::string Sha256Base64;
    };

    TPayloadLocation FLocation;
    std::optional<TTempFile> FCopy;
    std::uint32_t FExpectedCrc32 = 0;
    std::atomic<bool> FStop{false};
    std::shared_future<TDigest> FDigest;
};
