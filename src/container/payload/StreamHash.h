#pragma once

#include "crypto/OpenSSLHolders.h"
#include "platform/Bytes.h"
#include "platform/Progress.h"

#include <filesystem>
#include <string>
#include <string_view>

class TZipReader;

// SHA-256 over data that arrives piece by piece.
class TSha256Stream {
public:
    TSha256Stream();
    void Update(const std::uint8_t* AData, std::size_t ASize);
    // The 32-byte digest; the stream is finished afterwards.
    TBytes Final();
    // The same in Base64.
    std::string FinalBase64();

private:
    TMdCtxPtr FContext;
};

// Copies a file and answers the Base64 SHA-256 of its bytes.
std::string CopyFileHashed(const std::filesystem::path& ASource,
                           const std::filesystem::path& ATarget);

// Reads an archive entry (CRC-checked) and answers the Base64 SHA-256 of its
// bytes; with ATarget the bytes are also written there.
std::string ReadEntryHashed(const TZipReader& AArchive, std::string_view AName,
                            const std::filesystem::path& ATarget = {},
                            const TProgressFunction& AProgress = {});
