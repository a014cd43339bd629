/*
 * Streams one archive entry once, feeding each piece to a SHA-256 and, when given, to a target
 * file and a progress callback, then returns the Base64 digest.
 */
#include "container/zip/ReadEntryHashed.h"

#include "container/zip/TZipReader.h"
#include "crypto/TSha256Stream.h"
#include "platform/TFile.h"

std::string ReadEntryHashed(const TZipReader& AArchive, std::string_view AName, TFile* ATarget,
                            const TProgressFunction& AProgress) {
    TSha256Stream Hash;
    // The recorded size is looked up only when there is a progress callback to report to.
    const std::uint64_t Total = AProgress ? AArchive.EntrySize(AName) : 0;
    std::uint64_t Done = 0;
    AArchive.ReadEntryTo(AName, [&](const std::uint8_t* AData, std::size_t ASize) {
        Hash.Update(AData, ASize);
        if (ATarget)
            ATarget->Write({AData, ASize});
        Done += ASize;
        if (AProgress)
            AProgress(TProgressPhase::Reading, Done, Total);
    });
    return Hash.FinalBase64();
}
