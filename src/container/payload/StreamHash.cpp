/*
 * Implements a streaming SHA-256 over OpenSSL's EVP interface and two copy routines built on it.
 * One copies a file to a new file; the other reads a zip entry, optionally into a file. Each
 * hashes exactly the bytes it writes and answers the Base64 digest. Writes go through helpers that
 * raise when the stream fails, and the digest is returned only after the output is flushed.
 */
#include "container/payload/StreamHash.h"

#include "container/zip/TZipReader.h"
#include "crypto/Base64.h"
#include "crypto/OpenSSLApi.h"
#include "platform/Error.h"
#include "platform/PayloadFiles.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteChecked(std::ofstream& AOut, const std::uint8_t* AData, std::size_t ASize,
                  const fs::path& APath) {
    AOut.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
    // A failed write leaves the stream in a failed state. Checking after each write raises at the
    // first failure instead of after all input has been consumed.
    if (!AOut)
        RaiseFileError("Cannot write", APath);
}

void FinishWrite(std::ofstream& AOut, const fs::path& APath) {
    // Flushing before the digest is returned makes buffered write errors surface here. Otherwise
    // they would only appear when the stream closes, which does not raise.
    if (!AOut.flush())
        RaiseFileError("Cannot write", APath);
}

} // namespace

TSha256Stream::TSha256Stream() : FContext(EVP_MD_CTX_new()) {
    // A failed context allocation and a failed digest initialisation share one check and raise the
    // same message.
    if (!FContext || EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) != 1)
        RaiseOpenSSLError("SHA-256 failed");
}

void TSha256Stream::Update(const std::uint8_t* AData, std::size_t ASize) {
    if (EVP_DigestUpdate(FContext.get(), AData, ASize) != 1)
        RaiseOpenSSLError("SHA-256 failed");
}

TBytes TSha256Stream::Final() {
    // The buffer is sized for the largest digest OpenSSL supports, then shrunk to the length it
    // reports, which is 32 for SHA-256.
    TBytes Digest(EVP_MAX_MD_SIZE);
    unsigned int Length = 0;
    if (EVP_DigestFinal_ex(FContext.get(), Digest.data(), &Length) != 1)
        RaiseOpenSSLError("SHA-256 failed");
    Digest.resize(Length);
    return Digest;
}

std::string TSha256Stream::FinalBase64() {
    return BytesToBase64(Final());
}

std::string CopyFileHashed(const fs::path& ASource, const fs::path& ATarget) {
    std::ifstream In(ASource, std::ios::binary);
    if (!In)
        RaiseFileError("Cannot read", ASource);
    std::ofstream Out(ATarget, std::ios::binary | std::ios::trunc);
    if (!Out)
        RaiseFileError("Cannot write", ATarget);
    TSha256Stream Hash;
    std::vector<std::uint8_t> Buffer(1 << 20);
    // The last read hits end of file with a partial count, which is still hashed and written. An
    // empty file gives one read of zero bytes.
    while (In) {
        In.read(reinterpret_cast<char*>(Buffer.data()),
                static_cast<std::streamsize>(Buffer.size()));
        auto Got = static_cast<std::size_t>(In.gcount());
        Hash.Update(Buffer.data(), Got);
        WriteChecked(Out, Buffer.data(), Got, ATarget);
    }
    // End of file ends the loop normally; only badbit means a read error.
    if (In.bad())
        RaiseFileError("Cannot read", ASource);
    FinishWrite(Out, ATarget);
    return Hash.FinalBase64();
}

std::string ReadEntryHashed(const TZipReader& AArchive, std::string_view AName,
                            const fs::path& ATarget, const TProgressFunction& AProgress) {
    // An empty ATarget means hash only: no file is opened or written.
    std::optional<std::ofstream> Out;
    if (!ATarget.empty()) {
        Out.emplace(ATarget, std::ios::binary | std::ios::trunc);
        if (!*Out)
            RaiseFileError("Cannot write", ATarget);
    }
    TSha256Stream Hash;
    // The entry's size is looked up only when progress is reported, and is passed as the total
    // with each chunk.
    const std::uint64_t Total = AProgress ? AArchive.EntrySize(AName) : 0;
    std::uint64_t Done = 0;
    AArchive.ReadEntryTo(AName, [&](const std::uint8_t* AData, std::size_t ASize) {
        Hash.Update(AData, ASize);
        if (Out)
            WriteChecked(*Out, AData, ASize, ATarget);
        Done += ASize;
        if (AProgress)
            AProgress(TProgressPhase::Reading, Done, Total);
    });
    if (Out)
        FinishWrite(*Out, ATarget);
    return Hash.FinalBase64();
}
