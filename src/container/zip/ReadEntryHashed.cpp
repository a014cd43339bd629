#include "container/zip/ReadEntryHashed.h"

#include "container/zip/TZipReader.h"
#include "crypto/TSha256Stream.h"
#include "platform/PayloadFiles.h"

#include <fstream>
#include <optional>

namespace fs = std::filesystem;

std::string ReadEntryHashed(const TZipReader& AArchive, std::string_view AName,
                            const fs::path& ATarget, const TProgressFunction& AProgress) {
    std::optional<std::ofstream> Out;
    if (!ATarget.empty()) {
        Out.emplace(ATarget, std::ios::binary | std::ios::trunc);
        if (!*Out)
            RaiseFileError("Cannot write", ATarget);
    }
    TSha256Stream Hash;
    const std::uint64_t Total = AProgress ? AArchive.EntrySize(AName) : 0;
    std::uint64_t Done = 0;
    AArchive.ReadEntryTo(AName, [&](const std::uint8_t* AData, std::size_t ASize) {
        Hash.Update(AData, ASize);
        if (Out) {
            Out->write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
            if (!*Out)
                RaiseFileError("Cannot write", ATarget);
        }
        Done += ASize;
        if (AProgress)
            AProgress(TProgressPhase::Reading, Done, Total);
    });
    if (Out && !Out->flush())
        RaiseFileError("Cannot write", ATarget);
    return Hash.FinalBase64();
}
