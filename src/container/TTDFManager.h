#pragma once

#include "container/manifest/SignerStatus.h"
#include "platform/Cancellation.h"
#include "platform/Progress.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class TFile;
class TOpenSSLCert;

// Where an operation puts what it makes: the file named File, replaced in one
// step once complete, or, when Stream is set, that open stream (standard
// output), which cannot take anything back.
struct TOutputTarget {
    std::string File;        // with Stream, only the name its failures use
    TFile* Stream = nullptr; // not owned
};

// How decryption judges the manifest's signer: against TrustFolder, and, with
// RequireTrusted, refusing (before anything is written) a container that no
// trusted signer signed.
struct TSignerCheck {
    std::string TrustFolder;
    bool RequireTrusted = false;
};

// What a successful decryption found out besides the plaintext.
struct TDecryptResult {
    TSignerStatus Signer;
};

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

    // EncryptFile into AOutput, recording the protected file as AFileName
    // instead of the last component of AInputFile. A stream receives the
    // container once it is complete; it is built in the temporary folder.
    static void
    EncryptFile(const std::string& AInputFile, const std::string& AFileName,
                const TOutputTarget& AOutput,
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
    static TDecryptResult DecryptFile(const std::string& AInputFile, const std::string& AOutputFile,
                                      const TOpenSSLCert* ARecipientKey,
                                      const std::string& APassword,
                                      const TProgressFunction& AProgress = {},
                                      const TSignerCheck& ASignerCheck = {},
                                      const TCancellation* ACancel = nullptr);

    // DecryptFile into AOutput. A stream receives the restored file as its
    // segments authenticate, once every check before them passed; a failure
    // found later is still raised, after the stream received what came
    // before it.
    static TDecryptResult DecryptFile(const std::string& AInputFile, const TOutputTarget& AOutput,
                                      const TOpenSSLCert* ARecipientKey,
                                      const std::string& APassword,
                                      const TProgressFunction& AProgress = {},
                                      const TSignerCheck& ASignerCheck = {},
                                      const TCancellation* ACancel = nullptr);
};
