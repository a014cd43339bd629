#pragma once

#include "platform/Cancellation.h"
#include "platform/Progress.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class TOpenSSLCert;

// Encrypts files into containers and restores them. Class-level operations
// only; every failure is raised as EVarnelError with the whole report. A
// requested ACancel stops a run between blocks and segments, as a failure
// that leaves no container, restored file or temporary file.
class TTDFManager {
public:
    TTDFManager() = delete;

    // Recipient certificates and the sender are borrowed, never owned.
    // AOutputFile is written atomically: on failure no container is left and
    // an existing file of that name is untouched.
    static void
    EncryptFile(const std::string& AInputFile, const std::string& AOutputFile,
                const std::vector<const TOpenSSLCert*>* ARecipientCerts,
                const TOpenSSLCert* ASenderSignKey, std::int32_t ASegmentSize,
                const std::string& AClassificationLevel, const std::string& AReleasability,
                bool AIsEncrypted, const std::string& APassword, const std::string& AMimeType,
                const std::string& AOriginator, const std::string& ADataCategories,
                const std::string& AMetadataFile, std::chrono::system_clock::time_point AReviewDate,
                const TProgressFunction& AProgress = {}, const TCancellation* ACancel = nullptr);

    // Restores the protected file of AInputFile into AOutputFile, opening the
    // first key access entry that ARecipientKey or APassword fits. Nothing is
    // written unless every check passed.
    static void DecryptFile(const std::string& AInputFile, const std::string& AOutputFile,
                            const TOpenSSLCert* ARecipientKey, const std::string& APassword,
                            const TProgressFunction& AProgress = {},
                            const TCancellation* ACancel = nullptr);
};
