#include "container/ContainerPayload.h"

#include "container/Crc32.h"
#include "container/PayloadFiles.h"
#include "container/StreamHash.h"
#include "container/TVarnelContainer.h"
#include "platform/Error.h"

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

std::shared_future<void> Ready() {
    std::promise<void> Promise;
    Promise.set_value();
    return Promise.get_future().share();
}

// Hands every byte of the payload, in order, to AConsume, a window at a time
// and without copying; a payload that ends early or cannot be read is a
// damaged archive. Returns early once AStop is set.
void ReadAll(const TPayloadLocation& ALocation, const std::atomic<bool>& AStop,
             const std::function<void(std::span<const std::uint8_t>)>& AConsume) {
    try {
        TInputFile Input(ALocation.File, ALocation.Offset, ALocation.Length);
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
    CheckInPlace(Stored->Crc32);
}

TContainerPayload::~TContainerPayload() {
    // The checks may still run when decryption failed early; they stop at
    // the next piece and the futures wait for that.
    FStop = true;
}

void TContainerPayload::CopyOut(const TZipReader& AArchive, std::string_view AName,
                                const TProgressFunction& AProgress) {
    FCopy.emplace(TempFolder(), "tmp");
    FLocation = {FCopy->Path()};
    FHash = Ready(ReadEntryHashed(AArchive, AName, FCopy->Path(), AProgress));
    FCrcCheck = Ready();
}

// Two threads: SHA-256 and CRC-32 together would take longer than
// decrypting, and the CRC-32 answer is wanted first.
void TContainerPayload::CheckInPlace(std::uint32_t AExpectedCrc) {
    FCrcCheck = std::async(std::launch::async, [this, AExpectedCrc] {
                    std::uint32_t Crc = 0;
                    ReadAll(FLocation, FStop, [&Crc](std::span<const std::uint8_t> AData) {
                        Crc = UpdateCrc32(Crc, AData);
                    });
                    if (!FStop && Crc != AExpectedCrc)
                        throw EVarnelError(ReadErrorMessage);
                }).share();
    FHash = std::async(std::launch::async, [this] {
                TSha256Stream Hash;
                ReadAll(FLocation, FStop, [&Hash](std::span<const std::uint8_t> AData) {
                    Hash.Update(AData.data(), AData.size());
                });
                return Hash.FinalBase64();
            }).share();
}

void TContainerPayload::CheckReadable() const {
    FCrcCheck.get();
}

std::string TContainerPayload::HashBase64() const {
    return FHash.get();
}
