#pragma once

#include "platform/Bytes.h"
#include "platform/Progress.h"
#include "platform/TempFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// One encrypted segment of a payload.
struct TSegmentInfo {
    std::string Hash;             // Base64 of the 16-byte GCM tag (24 characters)
    std::int32_t SegmentSize = 0; // plaintext bytes = ciphertext bytes, tag excluded
    TBytes Tag;                   // the tag itself; set by encryption only
};

using TSegmentList = std::vector<TSegmentInfo>;

class TFile;

// Where a payload lies: a whole file, or a stretch of one (the stored
// payload entry of a container, read in place).
struct TPayloadLocation {
    std::filesystem::path File;
    std::uint64_t Offset = 0;
    std::uint64_t Length = std::numeric_limits<std::uint64_t>::max(); // to the end of the file
};

// Turns a file into the container's payload and back. The file is compressed
// into one zlib stream, the stream is cut into segments of a fixed size and
// each segment is encrypted with AES-256-GCM under the DEK, with an IV derived
// from the base IV and its index and the same AAD for all. The payload is each
// segment's ciphertext followed by its 16-byte tag, nothing else.
//
// Both directions stream and use every core: compression is split into
// blocks that worker threads deflate into one stream, segments are
// authenticated and decrypted on worker threads while the calling thread
// inflates. Memory stays a few MiB per core whatever the file size. The
// progress function, if any, is called on the calling thread with the input
// bytes compressed (Encrypting) or the payload bytes decrypted (Decrypting).
class TPayloadProcessor {
public:
    TPayloadProcessor() = delete;

    // First 12 bytes of SHA-256(AMasterIV || ASegmentIndex as int32 little-endian),
    // as the segment cipher derives them (DeriveSegmentIV in TSegmentKeys.h).
    static TBytes DeriveSegmentIV(const TBytes& AMasterIV, std::int32_t ASegmentIndex);

    // SHA-256 of ALength bytes at AData; of no bytes when AData is null or
    // ALength is 0 or less.
    static TBytes CalculateSHA256(const void* AData, std::int64_t ALength);

    // Writes the payload of AInputFile to AOutputFile (created or replaced,
    // only once complete), appends one entry per segment to ASegmentsList and
    // sets ACiphertextHash to the Base64 SHA-256 of the whole payload and, if
    // asked, APayloadCrc32 to its CRC-32.
    // ASegmentSizeDefault must be at least 1 and leave room for the tag in a
    // signed 32-bit "encryptedSegmentSize".
    [[nodiscard]] static bool EncryptFile(const std::filesystem::path& AInputFile,
                                          const std::filesystem::path& AOutputFile,
                                          const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                          const TBytes& AAAD, std::int32_t ASegmentSizeDefault,
                                          TSegmentList& ASegmentsList, std::string& ACiphertextHash,
                                          const TProgressFunction& AProgress = {},
                                          std::uint32_t* APayloadCrc32 = nullptr);

    // The same into AOutput, from its current position on: a temporary file
    // the caller goes on with (the container it becomes). Write failures name
    // AOutput's shown path.
    [[nodiscard]] static bool EncryptFile(const std::filesystem::path& AInputFile, TFile& AOutput,
                                          const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                          const TBytes& AAAD, std::int32_t ASegmentSizeDefault,
                                          TSegmentList& ASegmentsList, std::string& ACiphertextHash,
                                          const TProgressFunction& AProgress = {},
                                          std::uint32_t* APayloadCrc32 = nullptr);

    // Authenticates and decrypts every listed segment and inflates the stream
    // into AOutputFile. Returns false, writing nothing, when the payload is
    // shorter than the list requires; bytes after the last listed segment are
    // ignored. The output file appears (replacing an existing one) only after
    // every segment authenticated and the whole stream inflated; any failure
    // leaves the destination as it was. When AExpectedSize is given, a restored
    // length that differs from it is a failure too, found without inflating
    // more than one byte past it.
    [[nodiscard]] static bool DecryptFile(const std::filesystem::path& AInputFile,
                                          const std::filesystem::path& AOutputFile,
                                          const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                          const TBytes& AAAD, const TSegmentList& ASegmentsList,
                                          std::optional<std::int64_t> AExpectedSize = std::nullopt,
                                          const TProgressFunction& AProgress = {});

    // The same for a payload anywhere in a file. ABeforeCommit, if any, runs
    // once the restored file is complete and before it replaces the
    // destination; if it throws, the destination stays as it was. AMode says
    // whether an existing destination may be replaced.
    [[nodiscard]] static bool
    DecryptFile(const TPayloadLocation& AInput, const std::filesystem::path& AOutputFile,
                const TBytes& AMasterDEK, const TBytes& AMasterIV, const TBytes& AAAD,
                const TSegmentList& ASegmentsList, std::optional<std::int64_t> AExpectedSize,
                const TProgressFunction& AProgress, const std::function<void()>& ABeforeCommit,
                TCommitMode AMode = TCommitMode::Replace);

    // The same into a stream (standard output) that cannot be taken back:
    // plaintext reaches AOutput only once its segment authenticated, as the
    // segments are opened. A failure found later (a stream that does not end
    // as it must, a length other than AExpectedSize) is still raised, after
    // AOutput received what came before it.
    [[nodiscard]] static bool DecryptFile(const TPayloadLocation& AInput, TFile& AOutput,
                                          const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                          const TBytes& AAAD, const TSegmentList& ASegmentsList,
                                          std::optional<std::int64_t> AExpectedSize,
                                          const TProgressFunction& AProgress);
};
