#include "container/payload/TContainerPayload.h"

#include "container/zip/Checksums.h"
#include "container/zip/CompressedEntryBounds.h"
#include "container/zip/ReadEntryHashed.h"
#include "container/zip/TZipReader.h"
#include "crypto/TSha256Stream.h"
#include "platform/Error.h"
#include "platform/TFile.h"

#include <functional>

namespace {

constexpr const char* ReadErrorMessage = "Error reading zip file";
// Mapped a window at a time, so the resident set stays small however large
// the container.
constexpr std::size_t WindowSize = 4u << 20;

template <typename T> std::shared_future<T> Ready(T AValue) {
    std::promise<T> Promise;
    Promise.set_value(std::move(AValue));
    return Promise.get_future().share();
}

// Hands every byte of the payload, in order, to AConsume, a window at a time
// and without copying; a payload that ends early or cannot be read is a
// damaged archive. Returns early once AStop is set.
void ReadAll(const TPayloadLocation& ALocation, const std::atomic<bool>& AStop,
             const std::function<void(std::span<const std::uint8_t>)>& AConsume) {
    try {
        TFile Input = TFile::OpenToRead(ALocation.File);
        Input.LimitTo(ALocation.Offset, ALocation.Length);
        for (std::uint64_t Done = 0; Done < ALocation.Length && !AStop;) {
            const auto Window = static_cast<std::size_t>(
                std::min<std::uint64_t>(WindowSize, ALocation.Length - Done));
            if (!Input.ViewAt(Done, Window, AConsume))
                throw EVarnelError(ReadErrorMessage);
            Done += Window;
        }
    } catch (const EVarnelError&) {
        throw EVarnelError(ReadErrorMessage);
    }
}

} // namespace

TContainerPayload::TContainerPayload(const TZipReader& AArchive, std::string_view AName,
                                     const TProgressFunction& AProgress) {
    std::optional<TStoredEntry> Stored = AArchive.StoredEntry(AName);
    if (!Stored) {
        CopyOut(AArchive, AName, AProgress);
        return;
    }
    FLocation = {AArchive.ArchivePath(), Stored->Offset, Stored->Size};
    FExpectedCrc32 = Stored->Crc32;
    CheckInPlace();
}

TContainerPayload::~TContainerPayload() {
    // The checks may still run when decryption failed early; they stop at
    // the next piece and the futures wait for that.
    FStop = true;
}

void TContainerPayload::CopyOut(const TZipReader& AArchive, std::string_view AName,
                                const TProgressFunction& AProgress) {
    CheckCompressedPayloadEntry(AArchive, AName);
    FCopy.emplace(TempFolder());
    FLocation = {FCopy->Path()};
    // The reader checked the CRC-32 on the way.
    FDigest =
        Ready(TDigest{FExpectedCrc32, ReadEntryHashed(AArchive, AName, &FCopy->File(), AProgress)});
}

// One pass over the mapped pages for both values: the CRC-32 costs a sixth of
// the SHA-256, and together they take less than decrypting.
void TContainerPayload::CheckInPlace() {
    FDigest = std::async(std::launch::async, [this] {
                  std::uint32_t Crc = 0;
                  TSha256Stream Hash;
                  ReadAll(FLocation, FStop, [&](std::span<const std::uint8_t> AData) {
                      Crc = UpdateCrc32(Crc, AData);
                      Hash.Update(AData.data(), AData.size());
                  });
                  return TDigest{Crc, Hash.FinalBase64()};
              }).share();
}

void TContainerPayload::CheckReadable() const {
    if (FDigest.get().Crc32 != FExpectedCrc32)
        throw EVarnelError(ReadErrorMessage);
}

std::string TContainerPayload::HashBase64() const {
    return FDigest.get().Sha256Base64;
}
