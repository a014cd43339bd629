#include "container/TPayloadProcessor.h"

#include "container/PayloadFiles.h"
#include "container/SegmentCipher.h"
#include "container/ZlibStream.h"
#include "crypto/Base64.h"
#include "crypto/OpenSSLApi.h"
#include "crypto/OpenSSLHolders.h"
#include "platform/Error.h"
#include "platform/TempFile.h"

#include <algorithm>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Unit of file reads, compression and decompression: memory stays bounded by
// a few of these whatever the file or segment size.
constexpr std::size_t ChunkSize = 1024 * 1024;
constexpr std::size_t IVSize = 12;
constexpr std::size_t SHA256Size = 32;
constexpr std::int64_t MaxSegmentSize = std::numeric_limits<std::int32_t>::max() - SegmentTagSize;
constexpr const char* TempPrefix = ".varnel-part-";

[[noreturn]] void RaiseSegmentError(const char* AFormat, std::size_t AIndex) {
    std::string Text = AFormat;
    Text.replace(Text.find("%d"), 2, std::to_string(AIndex));
    throw EVarnelError(Text);
}

bool EqualsIgnoringAsciiCase(const std::string& A, const std::string& B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
        return Lower(X) == Lower(Y);
    });
}

// SHA-256 over bytes that arrive in pieces.
class TRunningSHA256 {
public:
    TRunningSHA256() : FContext(EVP_MD_CTX_new()) {
        if (!FContext || EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) != 1)
            RaiseOpenSSLError("SHA-256 failed");
    }
    void Add(std::span<const std::uint8_t> AData) {
        if (EVP_DigestUpdate(FContext.get(), AData.data(), AData.size()) != 1)
            RaiseOpenSSLError("SHA-256 failed");
    }
    TBytes Finish() {
        TBytes Digest(SHA256Size);
        unsigned int Length = 0;
        if (EVP_DigestFinal_ex(FContext.get(), Digest.data(), &Length) != 1)
            RaiseOpenSSLError("SHA-256 failed");
        return Digest;
    }

private:
    TMdCtxPtr FContext;
};

// Writes the payload and hashes exactly what it wrote.
class TPayloadWriter {
public:
    explicit TPayloadWriter(TOutputFile& AFile) : FFile(AFile) {}
    void Write(std::span<const std::uint8_t> AData) {
        FFile.Write(AData);
        FHash.Add(AData);
    }
    std::string HashBase64() { return BytesToBase64(FHash.Finish()); }

private:
    TOutputFile& FFile;
    TRunningSHA256 FHash;
};

// Cuts the compressed stream into segments and encrypts each as its bytes
// arrive. A segment is opened by its first byte, so a stream of exactly k
// segment sizes gives k segments and never an empty one.
class TSegmentingEncryptor {
public:
    TSegmentingEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentSize,
                         TPayloadWriter& AWriter)
        : FKeys(AKeys), FSegmentSize(ASegmentSize), FWriter(AWriter), FCipherText(ChunkSize) {}

    void Write(std::span<const std::uint8_t> AData) {
        while (!AData.empty()) {
            if (!FCurrent)
                StartSegment();
            std::size_t Take = std::min({AData.size(), FRemaining, FCipherText.size()});
            FCurrent->Update(AData.first(Take), FCipherText.data());
            FWriter.Write(std::span<const std::uint8_t>(FCipherText.data(), Take));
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
        FWriter.Write(Tag);
        auto Size = static_cast<std::int32_t>(std::size_t(FSegmentSize) - FRemaining);
        FSegments.push_back(TSegmentInfo{BytesToBase64(Tag), Size, Tag});
        FCurrent.reset();
    }

    const TSegmentKeys& FKeys;
    std::int32_t FSegmentSize;
    TPayloadWriter& FWriter;
    TBytes FCipherText;
    std::optional<TSegmentEncryptor> FCurrent;
    std::size_t FRemaining = 0;
    TSegmentList FSegments;
};

void CompressInto(TInputFile& AInput, TZlibDeflater& ADeflater) {
    TBytes Buffer(ChunkSize);
    while (std::size_t Count = AInput.Read(Buffer))
        ADeflater.Write(std::span<const std::uint8_t>(Buffer.data(), Count));
    ADeflater.Finish();
}

// False when the payload is too short for the list. Checked before anything
// is read or allocated, so a hostile list cannot make it do either.
bool PayloadHoldsSegments(const TSegmentList& ASegments, std::uint64_t APayloadSize) {
    std::uint64_t Needed = 0;
    for (std::size_t Index = 0; Index < ASegments.size(); ++Index) {
        if (ASegments[Index].SegmentSize <= 0)
            RaiseSegmentError("Invalid encrypted segment size for segment %d.", Index);
        Needed += std::uint64_t(ASegments[Index].SegmentSize) + SegmentTagSize;
        if (Needed > APayloadSize)
            return false;
    }
    return true;
}

// Writes the restored file, keeping no more than one byte past the expected
// length so a decompression bomb cannot fill the disk.
class TRestoredWriter {
public:
    TRestoredWriter(TOutputFile& AFile, std::optional<std::int64_t> AExpectedSize)
        : FFile(AFile), FExpectedSize(AExpectedSize) {}

    void Write(std::span<const std::uint8_t> AData) {
        if (FExpectedSize) {
            std::uint64_t Room = Limit() - std::min(FWritten, Limit());
            AData = AData.first(std::min<std::uint64_t>(AData.size(), Room));
        }
        FFile.Write(AData);
        FWritten += AData.size();
    }

    bool Overflowed() const { return FExpectedSize && FWritten >= Limit(); }

    bool MatchesExpectedSize() const {
        return !FExpectedSize || (*FExpectedSize >= 0 && FWritten == std::uint64_t(*FExpectedSize));
    }

private:
    std::uint64_t Limit() const {
        return std::uint64_t(std::max<std::int64_t>(*FExpectedSize, 0)) + 1;
    }

    TOutputFile& FFile;
    std::optional<std::int64_t> FExpectedSize;
    std::uint64_t FWritten = 0;
};

// Authenticates and decrypts segment AIndex, which starts at AOffset of the
// payload, handing its plaintext to APlainText piece by piece; the pieces are
// authentic only once it returned. The payload's tag must match the list
// before any byte is decrypted. False when the payload ends early.
bool DecryptSegment(const TInputFile& APayload, std::uint64_t AOffset, std::size_t AIndex,
                    const TSegmentInfo& ASegment, const TSegmentKeys& AKeys,
                    const TByteSink& APlainText) {
    const std::uint64_t Size = std::uint64_t(ASegment.SegmentSize);
    TBytes Tag(SegmentTagSize);
    if (APayload.ReadAt(AOffset + Size, Tag) != Tag.size())
        return false;
    if (!EqualsIgnoringAsciiCase(BytesToBase64(Tag), ASegment.Hash))
        RaiseSegmentError("Segment %d authentication tag validation failed.", AIndex);

    TSegmentDecryptor Decryptor(AKeys, static_cast<std::int32_t>(AIndex), Tag);
    TBytes CipherText(std::min<std::uint64_t>(Size, ChunkSize));
    TBytes PlainText(CipherText.size());
    for (std::uint64_t Done = 0; Done < Size;) {
        auto Piece = std::span<std::uint8_t>(CipherText)
                         .first(std::min<std::uint64_t>(Size - Done, ChunkSize));
        if (APayload.ReadAt(AOffset + Done, Piece) != Piece.size())
            return false;
        Decryptor.Update(Piece, PlainText.data());
        APlainText(std::span<const std::uint8_t>(PlainText.data(), Piece.size()));
        Done += Piece.size();
    }
    if (!Decryptor.Finish())
        throw EVarnelError("Segment Integrity Check Failed (Bad Password or Corrupt Data)");
    return true;
}

// Failures of the inflated stream are reported only after every segment
// authenticated: an authentication failure is the more telling report.
void CheckRestoredStream(const TZlibInflater& AInflater, const TRestoredWriter& AWriter) {
    const EVarnelError WrongSize(
        "Decompressed payload length does not match manifest payload.source.fileSize.");
    if (AInflater.State() == TZlibInflater::TState::Failed)
        throw EVarnelError(AInflater.FailureText());
    if (AWriter.Overflowed())
        throw WrongSize;
    if (AInflater.State() != TZlibInflater::TState::Ended)
        throw EVarnelError("Compressed payload stream is incomplete.");
    if (!AWriter.MatchesExpectedSize())
        throw WrongSize;
}

} // namespace

TBytes TPayloadProcessor::DeriveSegmentIV(const TBytes& AMasterIV, std::int32_t ASegmentIndex) {
    TBytes Buffer(AMasterIV);
    auto Index = static_cast<std::uint32_t>(ASegmentIndex);
    for (int Shift = 0; Shift < 32; Shift += 8)
        Buffer.push_back(static_cast<std::uint8_t>(Index >> Shift));
    TBytes Digest = CalculateSHA256(Buffer.data(), static_cast<std::int64_t>(Buffer.size()));
    Digest.resize(IVSize);
    return Digest;
}

TBytes TPayloadProcessor::CalculateSHA256(const void* AData, std::int64_t ALength) {
    TRunningSHA256 Hash;
    if (AData != nullptr && ALength > 0)
        Hash.Add(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(AData),
                                               static_cast<std::size_t>(ALength)));
    return Hash.Finish();
}

bool TPayloadProcessor::EncryptFile(const fs::path& AInputFile, const fs::path& AOutputFile,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, std::int32_t ASegmentSizeDefault,
                                    TSegmentList& ASegmentsList, std::string& ACiphertextHash) {
    ACiphertextHash.clear();
    if (ASegmentSizeDefault <= 0 || ASegmentSizeDefault > MaxSegmentSize)
        throw EVarnelError("Invalid segment size.");
    const TSegmentKeys Keys{AMasterDEK, AMasterIV, AAAD};
    TInputFile Input(AInputFile);
    TTempFile Payload(FolderOf(AOutputFile), TempPrefix);
    TOutputFile Output(Payload.Path(), AOutputFile);
    TPayloadWriter Writer(Output);
    TSegmentingEncryptor Segments(Keys, ASegmentSizeDefault, Writer);
    TZlibDeflater Deflater(
        [&Segments](std::span<const std::uint8_t> AData) { Segments.Write(AData); });
    CompressInto(Input, Deflater);
    TSegmentList Written = Segments.Finish();
    std::string Hash = Writer.HashBase64();
    Output.Close();
    Payload.CommitTo(AOutputFile);

    ASegmentsList.insert(ASegmentsList.end(), Written.begin(), Written.end());
    ACiphertextHash = Hash;
    return true;
}

bool TPayloadProcessor::DecryptFile(const fs::path& AInputFile, const fs::path& AOutputFile,
                                    const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                    const TBytes& AAAD, const TSegmentList& ASegmentsList,
                                    std::optional<std::int64_t> AExpectedSize) {
    TInputFile Input(AInputFile);
    if (!PayloadHoldsSegments(ASegmentsList, Input.Size()))
        return false;
    const TSegmentKeys Keys{AMasterDEK, AMasterIV, AAAD};
    TTempFile Restored(FolderOf(AOutputFile), TempPrefix);
    TOutputFile Output(Restored.Path(), AOutputFile);
    TRestoredWriter Writer(Output, AExpectedSize);
    TZlibInflater Inflater([&Writer](std::span<const std::uint8_t> AData) { Writer.Write(AData); });
    // Once the stream ended, failed or overran the expected size, later
    // segments are still authenticated but no longer inflated.
    const TByteSink Inflate = [&Inflater, &Writer](std::span<const std::uint8_t> AData) {
        if (Inflater.State() == TZlibInflater::TState::Running && !Writer.Overflowed())
            Inflater.Write(AData);
    };

    std::uint64_t Offset = 0;
    for (std::size_t Index = 0; Index < ASegmentsList.size(); ++Index) {
        if (!DecryptSegment(Input, Offset, Index, ASegmentsList[Index], Keys, Inflate))
            return false;
        Offset += std::uint64_t(ASegmentsList[Index].SegmentSize) + SegmentTagSize;
    }
    CheckRestoredStream(Inflater, Writer);
    Output.Close();
    Restored.CommitTo(AOutputFile);
    return true;
}
