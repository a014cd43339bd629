#include "container/payload/TPayloadProcessor.h"

#include "container/payload/ParallelDeflate.h"
#include "container/payload/TOrderedWork.h"
#include "container/payload/TSegmentDecryptor.h"
#include "container/payload/TSegmentEncryptor.h"
#include "container/payload/TStreamInflater.h"
#include "container/zip/Checksums.h"
#include "crypto/Base64.h"
#include "crypto/TSha256Stream.h"
#include "platform/Error.h"
#include "platform/TFile.h"
#include "platform/TempFile.h"
#include "platform/TextCompare.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Unit of file reads, compression and decompression: memory stays bounded by
// a few of these whatever the file or segment size.
constexpr std::size_t ChunkSize = 1024 * 1024;
constexpr std::int64_t MaxSegmentSize = std::numeric_limits<std::int32_t>::max() - SegmentTagSize;
constexpr const char* TempPrefix = ".varnel-part-";
// Segments up to this size are decrypted whole on worker threads, as many
// at a time as fit the budget; larger ones are streamed on one thread.
constexpr std::size_t MaxParallelSegmentSize = 8 * ChunkSize;
constexpr std::size_t DecryptionBudget = 24 * ChunkSize;

[[noreturn]] void RaiseSegmentError(const char* AFormat, std::size_t AIndex) {
    std::string Text = AFormat;
    Text.replace(Text.find("%d"), 2, std::to_string(AIndex));
    throw EVarnelError(Text);
}

// Writes the payload on a thread of its own and hashes exactly what it wrote
// there; with ACrc32 also its CRC-32, which the container's ZIP entry needs.
// The calling thread only encrypts. A write failure is raised by a later
// TakeBuffer or by Finish.
class TPayloadWriter {
public:
    TPayloadWriter(TFile& AFile, std::uint32_t* ACrc32) : FFile(AFile), FCrc32(ACrc32) {
        if (FCrc32)
            *FCrc32 = 0;
    }

    // A buffer of ChunkSize bytes to fill and hand to Write. Buffers go round
    // between the two threads instead of being allocated for every piece.
    TBytes TakeBuffer() {
        // Tags are written too, so several results may be due; the tags'
        // own small buffers are dropped.
        while (FWork.Pending() >= MaxQueuedWrites) {
            TBytes Written = FWork.TakeNext();
            if (Written.size() == ChunkSize)
                FSpare.push_back(std::move(Written));
        }
        TBytes Buffer;
        if (!FSpare.empty()) {
            Buffer = std::move(FSpare.back());
            FSpare.pop_back();
        }
        Buffer.resize(ChunkSize);
        return Buffer;
    }

    // Writes and hashes the first ASize bytes of ABuffer.
    void Write(TBytes&& ABuffer, std::size_t ASize) {
        FWork.Submit([this, Buffer = std::move(ABuffer), ASize](std::size_t) mutable {
            const auto Data = std::span<const std::uint8_t>(Buffer).first(ASize);
            FFile.Write(Data);
            FHash.Update(Data.data(), Data.size());
            if (FCrc32)
                *FCrc32 = UpdateCrc32(*FCrc32, Data);
            return std::move(Buffer);
        });
    }

    // Waits for every write; answers the Base64 SHA-256 of all.
    std::string Finish() {
        while (FWork.Pending() > 0)
            FWork.TakeNext();
        return FHash.FinalBase64();
    }

private:
    static constexpr std::size_t MaxQueuedWrites = 8;

    TFile& FFile;
    std::uint32_t* FCrc32;
    TSha256Stream FHash;
    std::vector<TBytes> FSpare;
    TOrderedWork<TBytes> FWork{1}; // last: its thread uses the members above
};

// Cuts the compressed stream into segments and encrypts each as its bytes
// arrive. A segment is opened by its first byte, so a stream of exactly k
// segment sizes gives k segments and never an empty one.
class TSegmentingEncryptor {
public:
    TSegmentingEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentSize,
                         TPayloadWriter& AWriter)
        : FKeys(AKeys), FSegmentSize(ASegmentSize), FWriter(AWriter) {}

    void Write(std::span<const std::uint8_t> AData) {
        while (!AData.empty()) {
            if (!FCurrent)
                StartSegment();
            TBytes CipherText = FWriter.TakeBuffer();
            std::size_t Take = std::min({AData.size(), FRemaining, CipherText.size()});
            FCurrent->Update(AData.first(Take), CipherText.data());
            FWriter.Write(std::move(CipherText), Take);
            FRemaining -= Take;
            AData = AData.subspan(Take);
            if (FRemaining == 0)
                EndSegment();
        }
    }

    TSegmentList Finish() {
        if (FCurrent)
            EndSegment();
        return std::move(FSegments);
    }

private:
    void StartSegment() {
        // The IV counter is a signed 32-bit index; going past it would reuse IVs.
        if (FSegments.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
            throw EVarnelError("Too many segments for the segment size.");
        FCurrent.emplace(FKeys, static_cast<std::int32_t>(FSegments.size()));
        FRemaining = static_cast<std::size_t>(FSegmentSize);
    }

    void EndSegment() {
        TBytes Tag = FCurrent->Finish();
        FWriter.Write(TBytes(Tag), Tag.size());
        auto Size = static_cast<std::int32_t>(std::size_t(FSegmentSize) - FRemaining);
        FSegments.push_back(TSegmentInfo{BytesToBase64(Tag), Size, Tag});
        FCurrent.reset();
    }

    const TSegmentKeys& FKeys;
    std::int32_t FSegmentSize;
    TPayloadWriter& FWriter;
    std::optional<TSegmentEncryptor> FCurrent;
    std::size_t FRemaining = 0;
    TSegmentList FSegments;
};

// The payload length the list requires, or nothing when the payload is
// shorter. Checked before anything is read or allocated, so a hostile list
// cannot make it do either.
[[nodiscard]] std::optional<std::uint64_t> ListedPayloadSize(const TSegmentList& ASegments,
                                                             std::uint64_t APayloadSize) {
    std::uint64_t Needed = 0;
    for (std::size_t Index = 0; Index < ASegments.size(); ++Index) {
        if (ASegments[Index].SegmentSize <= 0)
            RaiseSegmentError("Invalid encrypted segment size for segment %d.", Index);
        Needed += std::uint64_t(ASegments[Index].SegmentSize) + SegmentTagSize;
        if (Needed > APayloadSize)
            return std::nullopt;
    }
    return Needed;
}

// Writes the restored file on a thread of its own and, if asked, computes the
// Adler-32 of everything inflated there, so the calling thread only inflates. Keeps no
// more than one byte past the expected length, so a decompression bomb cannot
// fill the disk. A write failure is raised by a later Write or by Finish.
class TRestoredWriter {
public:
    TRestoredWriter(TFile& AFile, std::optional<std::int64_t> AExpectedSize, bool AWithAdler32)
        : FFile(AFile), FExpectedSize(AExpectedSize), FWithAdler32(AWithAdler32) {}

    void Write(std::span<const std::uint8_t> AData) {
        std::size_t Keep = AData.size();
        if (FExpectedSize) {
            std::uint64_t Room = Limit() - std::min(FWritten, Limit());
            Keep = static_cast<std::size_t>(std::min<std::uint64_t>(Keep, Room));
        }
        FWritten += Keep;
        if (FWork.Pending() >= MaxQueuedWrites)
            FWork.TakeNext();
        TBytes Data = TakeSpare();
        Data.assign(AData.begin(), AData.end());
        FWork.Submit([this, Data = std::move(Data), Keep](std::size_t) mutable {
            if (FWithAdler32)
                FAdler32 = UpdateAdler32(FAdler32, Data);
            FFile.Write(std::span(Data).first(Keep));
            GiveBack(std::move(Data));
            return true;
        });
    }

    // Waits for every write; answers the Adler-32 of all the bytes given (of
    // none when not asked for).
    std::uint32_t Finish() {
        while (FWork.Pending() > 0)
            FWork.TakeNext();
        return FAdler32;
    }

    bool Overflowed() const { return FExpectedSize && FWritten >= Limit(); }

    bool MatchesExpectedSize() const {
        return !FExpectedSize || (*FExpectedSize >= 0 && FWritten == std::uint64_t(*FExpectedSize));
    }

private:
    static constexpr std::size_t MaxQueuedWrites = 8;

    // Buffers go round between the two threads instead of being allocated,
    // and zeroed by the system, for every piece.
    TBytes TakeSpare() {
        std::lock_guard Lock(FSpareLock);
        if (FSpare.empty())
            return {};
        TBytes Buffer = std::move(FSpare.back());
        FSpare.pop_back();
        return Buffer;
    }

    void GiveBack(TBytes&& ABuffer) {
        std::lock_guard Lock(FSpareLock);
        FSpare.push_back(std::move(ABuffer));
    }

    std::uint64_t Limit() const {
        return std::uint64_t(std::max<std::int64_t>(*FExpectedSize, 0)) + 1;
    }

    TFile& FFile;
    std::optional<std::int64_t> FExpectedSize;
    bool FWithAdler32;
    std::uint64_t FWritten = 0;
    std::uint32_t FAdler32 = 1; // Adler-32 of no bytes
    std::mutex FSpareLock;
    std::vector<TBytes> FSpare;
    TOrderedWork<bool> FWork{1}; // last: its thread uses the members above
};

// The tag stored after a segment must match the list before any byte of the
// segment is decrypted.
void CheckListedTag(std::span<const std::uint8_t> ATag, std::size_t AIndex,
                    const TSegmentInfo& ASegment) {
    if (!SameTextIgnoringCase(BytesToBase64(TBytes(ATag.begin(), ATag.end())), ASegment.Hash))
        RaiseSegmentError("Segment %d authentication tag validation failed.", AIndex);
}

// The tag stored after a segment, once it matches the list. Nothing when the
// payload ends early.
[[nodiscard]] std::optional<TBytes> ReadCheckedTag(const TFile& APayload, std::uint64_t ATagOffset,
                                                   std::size_t AIndex,
                                                   const TSegmentInfo& ASegment) {
    TBytes Tag(SegmentTagSize);
    if (APayload.ReadAt(ATagOffset, Tag) != Tag.size())
        return std::nullopt;
    CheckListedTag(Tag, AIndex, ASegment);
    return Tag;
}

void CheckAuthentic(TSegmentDecryptor& ADecryptor) {
    if (!ADecryptor.Finish())
        throw EVarnelError("Segment Integrity Check Failed (Bad Password or Corrupt Data)");
}

// Authenticates and decrypts segment AIndex, which starts at AOffset of the
// payload, whole: straight from the file's pages into the plaintext buffer.
// Nothing when the payload ends early.
[[nodiscard]] std::optional<TBytes> OpenSegment(const TFile& APayload, std::uint64_t AOffset,
                                                std::size_t AIndex, const TSegmentInfo& ASegment,
                                                const TSegmentKeys& AKeys) {
    const auto Size = static_cast<std::size_t>(ASegment.SegmentSize);
    TBytes Text(Size);
    const bool Complete =
        APayload.ViewAt(AOffset, Size + SegmentTagSize, [&](std::span<const std::uint8_t> AStored) {
            const auto Tag = AStored.subspan(Size);
            CheckListedTag(Tag, AIndex, ASegment);
            TSegmentDecryptor Decryptor(AKeys, static_cast<std::int32_t>(AIndex), Tag);
            Decryptor.Update(AStored.first(Size), Text.data());
            CheckAuthentic(Decryptor);
        });
    if (!Complete)
        return std::nullopt;
    return Text;
}

// The same for a segment too large to hold whole: its plaintext goes to
// APlainText piece by piece and is authentic only once this returned.
[[nodiscard]] bool StreamSegment(const TFile& APayload, std::uint64_t AOffset, std::size_t AIndex,
                                 const TSegmentInfo& ASegment, const TSegmentKeys& AKeys,
                                 const TByteSink& APlainText) {
    const std::uint64_t Size = std::uint64_t(ASegment.SegmentSize);
    std::optional<TBytes> Tag = ReadCheckedTag(APayload, AOffset + Size, AIndex, ASegment);
    if (!Tag)
        return false;
    TSegmentDecryptor Decryptor(AKeys, static_cast<std::int32_t>(AIndex), *Tag);
    TBytes Text(ChunkSize);
    for (std::uint64_t Done = 0; Done < Size;) {
        auto Piece = std::span(Text).first(std::min<std::uint64_t>(Size - Done, ChunkSize));
        if (APayload.ReadAt(AOffset + Done, Piece) != Piece.size())
            return false;
        Decryptor.Update(Piece, Piece.data());
        APlainText(Piece);
        Done += Piece.size();
    }
    CheckAuthentic(Decryptor);
    return true;
}

// StreamSegment for a destination that cannot take anything back: the
// plaintext waits in an unnamed temporary file until the segment
// authenticated, and only then goes on to APlainText.
[[nodiscard]] bool HoldSegment(const TFile& APayload, std::uint64_t AOffset, std::size_t AIndex,
                               const TSegmentInfo& ASegment, const TSegmentKeys& AKeys,
                               const TByteSink& APlainText) {
    TFile Held = CreateUnnamedTempFile();
    if (!StreamSegment(APayload, AOffset, AIndex, ASegment, AKeys,
                       [&Held](std::span<const std::uint8_t> AText) { Held.Write(AText); }))
        return false;
    TBytes Text(ChunkSize);
    for (std::uint64_t Done = 0;;) {
        const std::size_t Count = Held.ReadAt(Done, Text);
        if (Count == 0)
            return true;
        APlainText(std::span(Text).first(Count));
        Done += Count;
    }
}

// Hands the plaintext of every listed segment, in order, to AInflate and
// reports the payload bytes done. Failures surface in list order, exactly
// as if one thread handled one segment after the other.
class TSegmentOpener {
public:
    // With AAuthenticOnly, not even a segment too large to hold whole hands
    // on plaintext before it authenticated.
    TSegmentOpener(const TFile& APayload, const TSegmentList& ASegments, const TSegmentKeys& AKeys,
                   const std::function<void(std::uint64_t)>& ADone, bool AAuthenticOnly)
        : FPayload(APayload), FSegments(ASegments), FKeys(AKeys), FDone(ADone),
          FAuthenticOnly(AAuthenticOnly) {}

    [[nodiscard]] bool Run(const TByteSink& AInflate) {
        std::size_t Largest = 0;
        for (const TSegmentInfo& Segment : FSegments)
            Largest = std::max(Largest, static_cast<std::size_t>(Segment.SegmentSize));
        return Largest <= MaxParallelSegmentSize ? RunInParallel(AInflate, Largest)
                                                 : RunOneByOne(AInflate);
    }

private:
    // Workers authenticate and decrypt a window of segments ahead while the
    // calling thread inflates; only authentic plaintext is inflated.
    [[nodiscard]] bool RunInParallel(const TByteSink& AInflate, std::size_t ALargest) {
        const std::size_t Workers = DefaultWorkerCount();
        const std::size_t InFlight = std::clamp<std::size_t>(
            DecryptionBudget / std::max<std::size_t>(ALargest, 1), 2, 3 * Workers + 1);
        TOrderedWork<std::optional<TBytes>> Work(Workers);
        std::size_t Submitted = 0;
        std::uint64_t SubmitOffset = 0, Done = 0;
        for (const TSegmentInfo& Segment : FSegments) {
            for (; Submitted < FSegments.size() && Work.Pending() < InFlight; ++Submitted) {
                Work.Submit([this, Index = Submitted, Offset = SubmitOffset](std::size_t) {
                    return OpenSegment(FPayload, Offset, Index, FSegments[Index], FKeys);
                });
                SubmitOffset += SpanOf(FSegments[Submitted]);
            }
            std::optional<TBytes> Text = Work.TakeNext();
            if (!Text)
                return false;
            AInflate(*Text);
            ReportDone(Done += SpanOf(Segment));
        }
        return true;
    }

    // Unauthenticated plaintext is inflated here too, but into a file that
    // is kept only if every segment authenticates.
    [[nodiscard]] bool RunOneByOne(const TByteSink& AInflate) {
        std::uint64_t Offset = 0;
        for (std::size_t Index = 0; Index < FSegments.size(); ++Index) {
            const TSegmentInfo& Segment = FSegments[Index];
            if (!(FAuthenticOnly
                      ? HoldSegment(FPayload, Offset, Index, Segment, FKeys, AInflate)
                      : StreamSegment(FPayload, Offset, Index, Segment, FKeys, AInflate)))
                return false;
            ReportDone(Offset += SpanOf(FSegments[Index]));
        }
        return true;
    }

    static std::uint64_t SpanOf(const TSegmentInfo& ASegment) {
        return std::uint64_t(ASegment.SegmentSize) + SegmentTagSize;
    }

    void ReportDone(std::uint64_t ADone) {
        if (FDone)
            FDone(ADone);
    }

    const TFile& FPayload;
    const TSegmentList& FSegments;
    const TSegmentKeys& FKeys;
    const std::function<void(std::uint64_t)>& FDone;
    bool FAuthenticOnly;
};

// Failures of the inflated stream are reported only after every segment
// authenticated: an authentication failure is the more telling report.
void CheckRestoredStream(const TStreamInflater& AInflater, const TRestoredWriter& AWriter) {
    const EVarnelError WrongSize(
        "Decompressed payload length does not match manifest payload.source.fileSize.");
    if (AInflater.State() == TStreamInflater::TState::Failed)
        throw EVarnelError(AInflater.FailureText());
    if (AWriter.Overflowed())
        throw WrongSize;
    if (AInflater.State() != TStreamInflater::TState::Ended)
        throw EVarnelError("Compressed payload stream is incomplete.");
    if (!AWriter.MatchesExpectedSize())
        throw WrongSize;
}

// Bytes done of one phase as the caller's progress function wants them;
// empty when there is no one to tell.
std::function<void(std::uint64_t)> ProgressOf(const TProgressFunction& AProgress,
                                              TProgressPhase APhase, std::uint64_t ATotal) {
    if (!AProgress)
        return {};
    return [&AProgress, APhase, ATotal](std::uint64_t ADone) { AProgress(APhase, ADone, ATotal); };
}

// The plaintext file, opened once its segment size passed: the checks of
// both ways of encrypting, in the order they are reported.
struct TPlainInput {
    TFile File;
    std::uint64_t Size = 0;
};

TPlainInput OpenPlainInput(const fs::path& AInputFile, std::int32_t ASegmentSize) {
    if (ASegmentSize <= 0 || ASegmentSize > MaxSegmentSize)
        throw EVarnelError("Invalid segment size.");
    TFile File = TFile::OpenToRead(AInputFile);
    const std::uint64_t Size = File.Size();
    return {std::move(File), Size};
}

// Writes the payload of AInput into AOutput; answers its segments and sets
// AHash to its Base64 SHA-256 (and *ACrc32, if asked, to its CRC-32).
TSegmentList WritePayload(TPlainInput& AInput, TFile& AOutput, const TSegmentKeys& AKeys,
                          std::int32_t ASegmentSize, std::string& AHash,
                          const TProgressFunction& AProgress, std::uint32_t* ACrc32) {
    TPayloadWriter Writer(AOutput, ACrc32);
    TSegmentingEncryptor Segments(AKeys, ASegmentSize, Writer);
    TFile& Input = AInput.File;
    // Worker threads compress while this one cuts, encrypts, hashes and writes.
    DeflateInParallel([&Input](std::span<std::uint8_t> ABuffer) { return Input.Read(ABuffer); },
                      [&Segments](std::span<const std::uint8_t> AData) { Segments.Write(AData); },
                      0, ProgressOf(AProgress, TProgressPhase::Encrypting, AInput.Size));
    TSegmentList Written = Segments.Finish();
    AHash = Writer.Finish();
    return Written;
}

TFile OpenPayload(const TPayloadLocation& AInput) {
    TFile Input = TFile::OpenToRead(AInput.File);
    Input.LimitTo(AInput.Offset, AInput.Length);
    return Input;
}

enum class TRestoreResult { Restored, PayloadShort, StreamRejected };

// Authenticates, decrypts and inflates the payload in AInput, APayloadSize
// bytes as the list requires, into AOutput with AEngine. PayloadShort when
// the payload ends before the list does. A stream that any engine but zlib
// rejects is left to zlib (StreamRejected); every other failure is raised.
[[nodiscard]] TRestoreResult Restore(const TFile& AInput, std::uint64_t APayloadSize,
                                     const TSegmentKeys& AKeys, const TSegmentList& ASegments,
                                     TFile& AOutput, std::optional<std::int64_t> AExpectedSize,
                                     const TProgressFunction& AProgress, bool AAuthenticOnly,
                                     TInflateEngine AEngine) {
    TRestoredWriter Writer(AOutput, AExpectedSize, AEngine == TInflateEngine::Zlib);
    const std::unique_ptr<TStreamInflater> Inflater = MakeStreamInflater(
        AEngine, [&Writer](std::span<const std::uint8_t> AData) { Writer.Write(AData); });
    // Once the stream ended, failed or overran the expected size, later
    // segments are still authenticated but no longer inflated.
    const TByteSink Inflate = [&Inflater, &Writer](std::span<const std::uint8_t> AData) {
        if (Inflater->State() == TStreamInflater::TState::Running && !Writer.Overflowed())
            Inflater->Write(AData);
    };
    const auto Done = ProgressOf(AProgress, TProgressPhase::Decrypting, APayloadSize);
    if (!TSegmentOpener(AInput, ASegments, AKeys, Done, AAuthenticOnly).Run(Inflate))
        return TRestoreResult::PayloadShort;
    Inflater->CheckOutput(Writer.Finish());
    if (AEngine != TInflateEngine::Zlib && Inflater->State() == TStreamInflater::TState::Failed)
        return TRestoreResult::StreamRejected;
    CheckRestoredStream(*Inflater, Writer);
    return TRestoreResult::Restored;
}

} // namespace

TBytes TPayloadProcessor::DeriveSegmentIV(const TBytes& AMasterIV, std::int32_t ASegmentIndex) {
    return ::DeriveSegmentIV(AMasterIV, ASegmentIndex);
}

TBytes TPayloadProcessor::CalculateSHA256(const void* AData, std::int64_t ALength) {
    TSha256Stream Hash;
    if (AData != nullptr && ALength > 0)
        Hash.Update(static_cast<const std::uint8_t*>(AData), static_cast<std::size_t>(ALength));
    return Hash.Final();
}

bool TPayloadProcessor::EncryptFile(const fs::path& AInputFile, const fs::path& AOutputFile,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, std::int32_t ASegmentSizeDefault,
                                    TSegmentList& ASegmentsList, std::string& ACiphertextHash,
                                    const TProgressFunction& AProgress,
                                    std::uint32_t* APayloadCrc32) {
    TTempFile Payload(FolderOf(AOutputFile), TempPrefix);
    Payload.File().ShowAs(AOutputFile);
    const bool Written =
        EncryptFile(AInputFile, Payload.File(), AMasterDEK, AMasterIV, AAAD, ASegmentSizeDefault,
                    ASegmentsList, ACiphertextHash, AProgress, APayloadCrc32);
    Payload.CommitTo(AOutputFile);
    return Written;
}

bool TPayloadProcessor::EncryptFile(const fs::path& AInputFile, TFile& AOutput,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, std::int32_t ASegmentSizeDefault,
                                    TSegmentList& ASegmentsList, std::string& ACiphertextHash,
                                    const TProgressFunction& AProgress,
                                    std::uint32_t* APayloadCrc32) {
    ACiphertextHash.clear();
    TPlainInput Input = OpenPlainInput(AInputFile, ASegmentSizeDefault);
    std::string Hash;
    TSegmentList Written = WritePayload(Input, AOutput, {AMasterDEK, AMasterIV, AAAD},
                                        ASegmentSizeDefault, Hash, AProgress, APayloadCrc32);

    ASegmentsList.insert(ASegmentsList.end(), Written.begin(), Written.end());
    ACiphertextHash = Hash;
    return true;
}

bool TPayloadProcessor::DecryptFile(const fs::path& AInputFile, const fs::path& AOutputFile,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, const TSegmentList& ASegmentsList,
                                    std::optional<std::int64_t> AExpectedSize,
                                    const TProgressFunction& AProgress) {
    return DecryptFile(TPayloadLocation{AInputFile}, AOutputFile, AMasterDEK, AMasterIV, AAAD,
                       ASegmentsList, AExpectedSize, AProgress, {});
}

bool TPayloadProcessor::DecryptFile(const TPayloadLocation& AInput, const fs::path& AOutputFile,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, const TSegmentList& ASegmentsList,
                                    std::optional<std::int64_t> AExpectedSize,
                                    const TProgressFunction& AProgress,
                                    const std::function<void()>& ABeforeCommit, TCommitMode AMode) {
    TFile Input = OpenPayload(AInput);
    std::optional<std::uint64_t> PayloadSize = ListedPayloadSize(ASegmentsList, Input.Size());
    if (!PayloadSize)
        return false;
    const TSegmentKeys Keys{AMasterDEK, AMasterIV, AAAD};
    auto RestoreWith = [&](TInflateEngine AEngine, const TProgressFunction& AProgressTo) {
        TTempFile Restored(FolderOf(AOutputFile), TempPrefix);
        Restored.File().ShowAs(AOutputFile);
        const TRestoreResult Result =
            Restore(Input, *PayloadSize, Keys, ASegmentsList, Restored.File(), AExpectedSize,
                    AProgressTo, false, AEngine);
        if (Result == TRestoreResult::Restored) {
            Restored.Complete();
            if (ABeforeCommit)
                ABeforeCommit();
            Restored.CommitTo(AOutputFile, AMode);
        }
        return Result;
    };
    TRestoreResult Result = RestoreWith(FirstInflateEngine(), AProgress);
    // zlib has the last word on a stream ISA-L rejected: restored again from
    // the start, the result or the report is the one zlib alone gives.
    if (Result == TRestoreResult::StreamRejected)
        Result = RestoreWith(TInflateEngine::Zlib, {});
    return Result == TRestoreResult::Restored;
}

bool TPayloadProcessor::DecryptFile(const TPayloadLocation& AInput, TFile& AOutput,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, const TSegmentList& ASegmentsList,
                                    std::optional<std::int64_t> AExpectedSize,
                                    const TProgressFunction& AProgress) {
    TFile Input = OpenPayload(AInput);
    std::optional<std::uint64_t> PayloadSize = ListedPayloadSize(ASegmentsList, Input.Size());
    if (!PayloadSize)
        return false;
    // zlib only: what reached the stream cannot be taken back to restore
    // again from the start, as a stream ISA-L rejected would need.
    return Restore(Input, *PayloadSize, {AMasterDEK, AMasterIV, AAAD}, ASegmentsList, AOutput,
                   AExpectedSize, AProgress, true,
                   TInflateEngine::Zlib) == TRestoreResult::Restored;
}
