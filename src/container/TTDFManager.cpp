/*
 * Turns a file into a container and back. Encryption refuses unsuitable inputs, creates an object
 * id that also feeds the segment AAD, and encrypts into a temporary file next to the output. It
 * then checks that the source did not change while it was read, fills the manifest's payload,
 * metadata, encryption, label and key-access parts, protects the root and packages the payload
 * file in place. Decryption reads the manifest from the ZIP and checks it in a fixed order. It
 * recovers the key, verifies the root and signer, then hands the segment list to the payload
 * processor. Throughout, ReportEarlierFailure makes sure a payload failure that comes earlier in
 * the order of checks is the one reported.
 */
#include "container/TTDFManager.h"

#include "container/access/KeyAccess.h"
#include "container/manifest/LabelText.h"
#include "container/manifest/ManifestProtection.h"
#include "container/manifest/SafeFileName.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/manifest/Timestamp.h"
#include "container/payload/CopyFileHashed.h"
#include "container/payload/SegmentAAD.h"
#include "container/payload/TContainerPayload.h"
#include "container/payload/TPayloadProcessor.h"
#include "container/zip/CompressedEntryBounds.h"
#include "container/zip/ReadEntryHashed.h"
#include "container/zip/ReadManifestText.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "crypto/Base64.h"
#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "platform/TFile.h"
#include "platform/TempFile.h"
#include "platform/TextCompare.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Turns the error code into an EVarnelError naming the path, so a vanished or unreadable source
// stops the manifest from being filled.
std::uintmax_t FileSizeOf(const std::string& APath) {
    std::error_code Ec;
    std::uintmax_t Size = fs::file_size(APath, Ec);
    if (Ec)
        throw EVarnelError("Cannot read \"" + APath + "\": " + Ec.message());
    return Size;
}

// What identifies a file's content cheaply: a change of any of these while the
// file is read means the container would not hold what the manifest claims.
struct TFileState {
    // False when stat failed. SameFile then never matches, and CheckSourceUnchanged skips the
    // comparison.
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};

    // Ignores Known and compares modification time down to the nanosecond, so a rewrite within the
    // same second still counts as a change.
    bool SameAs(const TFileState& AOther) const {
        return Device == AOther.Device && Inode == AOther.Inode && Size == AOther.Size &&
               Modified.tv_sec == AOther.Modified.tv_sec &&
               Modified.tv_nsec == AOther.Modified.tv_nsec;
    }
};

// Answers an unknown state instead of throwing, so each caller decides what a missing file means.
TFileState StateOf(const std::string& APath) {
    struct stat St {};
    TFileState State;
    if (::stat(APath.c_str(), &St) != 0)
        return State;
    // The braces fill the fields in declaration order: device, inode, size, then modification
    // time.
    State = {true, St.st_dev, St.st_ino, St.st_size, St.st_mtim};
    return State;
}

// Only device and inode are compared, so two paths that reach the same file through a hard link or
// a symbolic link match. If either file is unknown there is no match, so an output that does not
// exist yet passes.
bool SameFile(const TFileState& A, const TFileState& B) {
    return A.Known && B.Known && A.Device == B.Device && A.Inode == B.Inode;
}

TCommitMode CommitModeOf(const TOutputTarget& AOutput) {
    return AOutput.KeepExisting ? TCommitMode::KeepExisting : TCommitMode::Replace;
}

// Links are followed, so a hard link or a symbolic link to the input is the
// input too. Checked before anything is made: committing the output would
// replace the input.
void RefuseOutputOverInput(const std::string& AInputFile, const std::string& AOutputFile) {
    // Example: for a new output path stat fails, Known stays false and nothing is thrown.
    if (SameFile(StateOf(AInputFile), StateOf(AOutputFile)))
        throw EVarnelError("The output file is the input file.");
}

// A FIFO, device or folder has no size to record and may never end (opening
// a FIFO for reading would even wait for a writer). A missing or unreadable
// input is left to the step that opens it, which reports it.
void RefuseIrregularInput(const std::string& AInputFile) {
    // A stat failure returns here on purpose, along with a regular file; only an existing
    // non-regular input is refused.
    struct stat St {};
    if (::stat(AInputFile.c_str(), &St) != 0 || S_ISREG(St.st_mode))
        return;
    const char* Kind = S_ISDIR(St.st_mode)                          ? "a folder"
                       : S_ISFIFO(St.st_mode)                       ? "a FIFO"
                       : S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode) ? "a device"
                       : S_ISSOCK(St.st_mode)                       ? "a socket"
                                                                    : "something else";
    throw EVarnelError("The input \"" + AInputFile + "\" is " + Kind + ", not a regular file.");
}

// Example: if the source grows during encryption, Size differs and this throws. If the file
// vanished, After is unknown and the check is skipped.
void CheckSourceUnchanged(const std::string& APath, const TFileState& ABefore) {
    TFileState After = StateOf(APath);
    if (ABefore.Known && After.Known && !ABefore.SameAs(After))
        throw EVarnelError("The source file changed while it was being read.");
}

// fileSize comes from a fresh stat of the input, taken after CheckSourceUnchanged compared its
// size with the one before encryption.
void FillPayloadDescription(TVarnelManifest& AManifest, const std::string& AInputFile,
                            const std::string& AFileName, const std::string& AMimeType,
                            const std::string& APayloadHash) {
    TVarnelPayload& Payload = AManifest.payload;
    Payload.source.fileName = AFileName;
    CheckSafeFileName(Payload.source.fileName);
    Payload.source.mimeType = AMimeType;
    Payload.source.fileSize = static_cast<std::int64_t>(FileSizeOf(AInputFile));
    Payload.compressionAlg = "zlib";
    Payload.hash.alg = "SHA-256";
    Payload.hash.value = APayloadHash;
}

// Each segment's size in the manifest is the processor's size plus 16. Example: 1048576 is
// recorded as 1048592, and TakeSegmentList subtracts the 16 again.
void FillEncryptionMethod(TVarnelManifest& AManifest, const TBytes& ADEK, const TBytes& ABaseIV,
                          const std::vector<TSegmentInfo>& ASegments) {
    TEncryptionMethod& Method = AManifest.encryptionInformation.method;
    Method.algorithm = "AES-256-GCM";
    Method.iv = BytesToBase64(ABaseIV);
    Method.ivDerivation = "sha256-base-iv-plus-segment-counter";
    Method.keyDerivation = "HKDF-SHA256";
    // The key id is an HMAC-SHA256 of the DEK and base IV, so it changes with either of them.
    Method.contentEncryptionKeyId = BytesToBase64(TTDFCryptoEngine::HMAC_SHA256(ABaseIV, ADEK));

    TSegmentIntegrity& Integrity = AManifest.encryptionInformation.segmentIntegrity;
    Integrity.aad.profile = "Varnel-segment-aad-v1";
    Integrity.aad.fields = {"aadProfile", "objectId", "payloadUrl"};
    for (const TSegmentInfo& Segment : ASegments)
        Integrity.segments.push_back({Segment.Hash, Segment.SegmentSize + 16});
}

// The originator is trimmed first. Example: "  " trims to empty and is refused.
void FillLabel(TVarnelManifest& AManifest, const std::string& AOriginator,
               const std::string& AClassificationLevel, const std::string& AReleasability,
               const std::string& ADataCategories) {
    ToLABELAssertion& Label = AManifest.oLABEL;
    Label.org = TrimText(AOriginator);
    if (Label.org.empty())
        throw EVarnelError("oLABEL originator is required.");
    Label.class_ = MapClassification(AClassificationLevel);
    Label.rel = SplitLabelList(AReleasability);
    Label.cat = SplitLabelList(ADataCategories);
}

// alg, kid and x5c are set before the signing input is taken from ToJson, so they are part of what
// is signed. Without a sender the signature is an HMAC from the DEK and base IV.
void ProtectRoot(TVarnelManifest& AManifest, const TOpenSSLCert* ASender, const TBytes& ADEK,
                 const TBytes& ABaseIV) {
    TRootSignature& Root = AManifest.rootSignature;
    Root.alg = "HS256";
    if (ASender) {
        Root.alg = SigAlgorithmToString(ASender->GetSigAlg());
        Root.kid = ASender->GetCertificateID();
        Root.x5c = ASender->GetCertificateBase64();
    }
    TBytes SigningInput = BuildSigningInput(AManifest.ToJson());
    Root.sig = ASender ? SignManifestInput(SigningInput, *ASender)
                       : ComputeRootHMAC(SigningInput, ADEK, ABaseIV);
}

// The part of decryption that runs on the manifest alone, in the order the
// checks are reported.
void CheckManifestAlgorithms(const TVarnelManifest& AManifest) {
    // The checks run in this order, so that order decides which error a manifest with several
    // faults reports.
    if (!SameTextIgnoringCase(AManifest.c14nAlg, "JCS-RFC8785"))
        throw EVarnelError("Unsupported manifest canonicalization algorithm.");
    if (!SameTextIgnoringCase(AManifest.payload.compressionAlg, "zlib"))
        throw EVarnelError("Unsupported payload compression algorithm.");
    CheckSafeFileName(AManifest.payload.source.fileName);
}

// Presence must agree both ways. Example: a 0.metadata entry with no metadata object in the
// manifest throws, and so does the reverse.
void CheckMetadata(const TVarnelManifest& AManifest, const TZipReader& AArchive) {
    bool HasEntry = ZipHasEntry(AArchive, MetadataEntryName);
    if (HasEntry != AManifest.metadata.has_value())
        throw EVarnelError("Manifest metadata object and 0.metadata entry presence do not match.");
    if (!HasEntry)
        return;
    // The entry's compressed form is checked and its hash computed before the declared algorithms
    // are compared.
    CheckCompressedMetadataEntry(AArchive, MetadataEntryName);
    std::string MetadataHash = ReadEntryHashed(AArchive, MetadataEntryName);
    const TVarnelMetadata& Declared = *AManifest.metadata;
    if (!SameTextIgnoringCase(Declared.compressionAlg, "none"))
        throw EVarnelError("Unsupported metadata compression algorithm.");
    if (!SameTextIgnoringCase(Declared.hash.alg, "SHA-256"))
        throw EVarnelError("Unsupported metadata hash algorithm.");
    if (!SameTextIgnoringCase(Declared.hash.value, MetadataHash))
        throw EVarnelError("Metadata hash validation failed.");
}

void CheckPayloadHashAlgorithm(const TVarnelManifest& AManifest) {
    if (!SameTextIgnoringCase(AManifest.payload.hash.alg, "SHA-256"))
        throw EVarnelError("Unsupported payload hash algorithm.");
}

void CheckPayloadHashValue(const std::string& ADeclaredHash, const std::string& APayloadHash) {
    if (!SameTextIgnoringCase(ADeclaredHash, APayloadHash))
        throw EVarnelError("Payload hash validation failed.");
}

// Any accessMode other than "pass" is opened as a certificate entry. That path dereferences
// ARecipientKey, so it must not be null there.
TBytes RecoverDEK(const TRecipientKeyAccess& AEntry, const TOpenSSLCert* ARecipientKey,
                  const std::string& APassword) {
    if (SameTextIgnoringCase(AEntry.accessMode, "pass"))
        return OpenPasswordEntry(AEntry, APassword);
    return OpenCertificateEntry(AEntry, *ARecipientKey);
}

// Requires more than 16 so the size left after TakeSegmentList's subtraction is at least 1.
// Example: 17 leaves 1 and 16 is refused.
void CheckSegmentSizes(const TVarnelManifest& AManifest) {
    const auto& Items = AManifest.encryptionInformation.segmentIntegrity.segments;
    for (std::size_t I = 0; I < Items.size(); ++I)
        if (Items[I].encryptedSegmentSize <= 16)
            throw EVarnelError("Invalid encrypted segment size for segment " + std::to_string(I) +
                               ".");
}

// Moves the checked segments out of the manifest into the processor's list:
// a manifest of a large file holds hundreds of thousands of them, and one
// copy at a time is enough.
std::vector<TSegmentInfo> TakeSegmentList(TVarnelManifest& AManifest) {
    auto& Items = AManifest.encryptionInformation.segmentIntegrity.segments;
    std::vector<TSegmentInfo> Segments;
    Segments.reserve(Items.size());
    for (TSegmentItem& Item : Items)
        Segments.push_back({std::move(Item.tag), Item.encryptedSegmentSize - 16, {}});
    // Swapping with an empty vector frees the storage; clear() would keep the capacity.
    std::vector<TSegmentItem>().swap(Items);
    return Segments;
}

// Copies in 1 MiB pieces until Read answers 0.
void CopyToStream(TFile& AFrom, TFile& AStream) {
    TBytes Buffer(1 << 20);
    while (const std::size_t Count = AFrom.Read(Buffer))
        AStream.Write(std::span(Buffer).first(Count));
}

} // namespace

// Takes the stored file name from the last path component of the input and writes to a file.
void TTDFManager::EncryptFile(const std::string& AInputFile, const std::string& AOutputFile,
                              const std::vector<const TOpenSSLCert*>* ARecipientCerts,
                              const TOpenSSLCert* ASenderSignKey, std::int32_t ASegmentSize,
                              const std::string& AClassificationLevel,
                              const std::string& AReleasability, bool AIsEncrypted,
                              const std::string& APassword, const std::string& AMimeType,
                              const std::string& AOriginator, const std::string& ADataCategories,
                              const std::string& AMetadataFile,
                              std::chrono::system_clock::time_point AReviewDate,
                              const TProgressFunction& AProgress, const TCancellation* ACancel) {
    EncryptFile(AInputFile, LastPathComponent(AInputFile), TOutputTarget{AOutputFile},
                ARecipientCerts, ASenderSignKey, ASegmentSize, AClassificationLevel, AReleasability,
                AIsEncrypted, APassword, AMimeType, AOriginator, ADataCategories, AMetadataFile,
                AReviewDate, AProgress, ACancel);
}

void TTDFManager::EncryptFile(const std::string& AInputFile, const std::string& AFileName,
                              const TOutputTarget& AOutput,
                              const std::vector<const TOpenSSLCert*>* ARecipientCerts,
                              const TOpenSSLCert* ASenderSignKey, std::int32_t ASegmentSize,
                              const std::string& AClassificationLevel,
                              const std::string& AReleasability, bool AIsEncrypted,
                              const std::string& APassword, const std::string& AMimeType,
                              const std::string& AOriginator, const std::string& ADataCategories,
                              const std::string& AMetadataFile,
                              std::chrono::system_clock::time_point AReviewDate,
                              const TProgressFunction& AProgress, const TCancellation* ACancel) {
    if (AOutput.Stream) {
        // A container is complete only at its end (the ZIP directory), so it
        // is built as a file and copied out. The file's name is reserved as
        // a temporary file, so an interrupt removes it at any moment, and
        // removed before the copy.
        std::optional<TTempFile> Built(std::in_place, TempFolder(), ".varnel-container-",
                                       TTempFile::ReservedName);
        EncryptFile(AInputFile, AFileName, TOutputTarget{Built->Path().string()}, ARecipientCerts,
                    ASenderSignKey, ASegmentSize, AClassificationLevel, AReleasability,
                    AIsEncrypted, APassword, AMimeType, AOriginator, ADataCategories, AMetadataFile,
                    AReviewDate, AProgress, ACancel);
        // The container must be opened before Built.reset() removes its name, so the copy reads
        // through the open handle.
        TFile Container = TFile::OpenToRead(Built->Path());
        Built.reset();
        CopyToStream(Container, *AOutput.Stream);
        return;
    }
    const std::string& AOutputFile = AOutput.File;
    const TProgressFunction Progress = WithCancellationCheck(AProgress, ACancel);
    // Refused before any file is examined or created.
    if (!AIsEncrypted)
        throw EVarnelError("Varnel-1.0 currently requires encrypted payloads.");
    RefuseIrregularInput(AInputFile);
    RefuseOutputOverInput(AInputFile, AOutputFile);
    TVarnelManifest Manifest;
    Manifest.objectId = NewGuidText();
    // The AAD binds every segment to the object id. The id must therefore be fixed before
    // encryption, and decryption rebuilds the AAD from the manifest's objectId.
    TBytes AAD = BuildSegmentAAD(Manifest.objectId);
    // The payload is written where the container will be: it becomes the
    // container without being copied.
    TTempFile PayloadFile(FolderOf(AOutputFile), ".varnel-package-");
    std::optional<TTempFile> MetadataCopy;
    // A fresh 32-byte DEK and 12-byte base IV for each container.
    TSecretBytes DEK(RandomBytes(32));
    TBytes BaseIV = RandomBytes(12);

    std::vector<TSegmentInfo> Segments;
    std::string PayloadHash;
    std::uint32_t PayloadCrc32 = 0;
    // The state is taken right before the source is read, so CheckSourceUnchanged covers the whole
    // encryption.
    const TFileState SourceBefore = StateOf(AInputFile);
    if (!TPayloadProcessor::EncryptFile(AInputFile, PayloadFile.File(), DEK.get(), BaseIV, AAD,
                                        ASegmentSize, Segments, PayloadHash, Progress,
                                        &PayloadCrc32))
        throw EVarnelError("Symmetric pipeline computation fault.");
    // If the state changed, the payload on disk may not match the size and name the manifest is
    // about to record.
    CheckSourceUnchanged(AInputFile, SourceBefore);

    Manifest.createdAt = FormatUtcTimestamp(NowUtc());
    FillPayloadDescription(Manifest, AInputFile, AFileName, AMimeType, PayloadHash);
    if (!AMetadataFile.empty()) {
        if (!fs::is_regular_file(AMetadataFile))
            throw EVarnelError("Selected metadata file does not exist.");
        // The metadata is copied while it is hashed, so the packaged bytes are exactly the ones
        // whose hash the manifest records.
        MetadataCopy.emplace(TempFolder());
        std::string MetadataHash = CopyFileHashed(AMetadataFile, MetadataCopy->File());
        Manifest.metadata = TVarnelMetadata{"none", {"SHA-256", MetadataHash}};
    }
    FillEncryptionMethod(Manifest, DEK.get(), BaseIV, Segments);
    FillLabel(Manifest, AOriginator, AClassificationLevel, AReleasability, ADataCategories);

    // Certificate entries come first, in the given order, then the password entry.
    auto& KeyAccess = Manifest.encryptionInformation.keyAccess;
    if (ARecipientCerts)
        for (const TOpenSSLCert* Cert : *ARecipientCerts)
            KeyAccess.push_back(MakeCertificateEntry(*Cert, DEK.get()));
    if (!APassword.empty())
        KeyAccess.push_back(MakePasswordEntry(DEK.get(), APassword));
    // Checked after encryption, so a call with no certificates and an empty password does all the
    // work and then throws.
    if (KeyAccess.empty())
        throw EVarnelError(
            "At least one certificate recipient or password access entry is required.");

    // Comes after every other manifest field is set, since the signing input is taken from the
    // manifest as it stands; any later change to the manifest would not be covered.
    ProtectRoot(Manifest, ASenderSignKey, DEK.get(), BaseIV);
    TVarnelContainer::PackageInPlace(PayloadFile, PayloadCrc32, Manifest.ToJson(), AOutputFile,
                                     MetadataCopy ? MetadataCopy->Path() : fs::path(), Progress,
                                     CommitModeOf(AOutput));
}

TDecryptResult
TTDFManager::DecryptFile(const std::string& AInputFile, const std::string& AOutputFile,
                         const TOpenSSLCert* ARecipientKey, const std::string& APassword,
                         const TProgressFunction& AProgress, const TSignerCheck& ASignerCheck,
                         const TCancellation* ACancel) {
    // Writes to a plain file; see the overload below.
    return DecryptFile(AInputFile, TOutputTarget{AOutputFile}, ARecipientKey, APassword, AProgress,
                       ASignerCheck, ACancel);
}

TDecryptResult TTDFManager::DecryptFile(const std::string& AInputFile, const TOutputTarget& AOutput,
                                        const TOpenSSLCert* ARecipientKey,
                                        const std::string& APassword,
                                        const TProgressFunction& AProgress,
                                        const TSignerCheck& ASignerCheck,
                                        const TCancellation* ACancel) {
    const TProgressFunction Progress = WithCancellationCheck(AProgress, ACancel);
    // A stream has no path that could be the input, so only file outputs are compared.
    if (!AOutput.Stream)
        RefuseOutputOverInput(AInputFile, AOutput.File);
    TZipReader Archive(AInputFile);
    std::string ManifestText = ReadManifestText(Archive);
    // The payload's own checks run alongside the steps below; whichever fails
    // first in the order of checks is the one reported.
    TContainerPayload Payload(Archive, PayloadEntryName, Progress);
    // Stays empty until the hash algorithm has been accepted, so a manifest that fails earlier
    // never triggers a hash comparison.
    std::optional<std::string> DeclaredHash; // set once the hash check is due
    // Runs the payload checks that belong before the current failure. Example: if manifest parsing
    // throws, DeclaredHash is empty and only readability is checked. An unreadable payload then
    // replaces the parse error.
    const auto ReportEarlierFailure = [&] {
        Payload.CheckReadable();
        if (DeclaredHash)
            CheckPayloadHashValue(*DeclaredHash, Payload.HashBase64());
    };
    try {
        TProtectedManifest Read = ReadProtectedManifest(std::move(ManifestText));
        TVarnelManifest& Manifest = Read.Manifest;
        CheckManifestAlgorithms(Manifest);
        CheckMetadata(Manifest, Archive);
        CheckPayloadHashAlgorithm(Manifest);
        DeclaredHash = Manifest.payload.hash.value;

        // No usable entry for the given key or password means no DEK, so nothing after this can
        // run.
        std::optional<std::size_t> Entry = SelectKeyAccessEntry(Manifest, ARecipientKey, APassword);
        if (!Entry)
            throw EVarnelError("Authorization missing.");
        TBytes BaseIV = Base64ToBytes(Manifest.encryptionInformation.method.iv);
        TBytes AAD = BuildSegmentAAD(Manifest.objectId);
        // The DEK is needed before root verification, because an unsigned root is an HMAC from the
        // DEK and base IV.
        TSecretBytes DEK(
            RecoverDEK(Manifest.encryptionInformation.keyAccess[*Entry], ARecipientKey, APassword));
        CheckSegmentSizes(Manifest);
        TOpenSSLCertPtr Signer =
            VerifyRootIntegrity(Manifest, Read.SigningInput, DEK.get(), BaseIV);
        // Swapping frees the signing input, which is no longer needed once the root is verified.
        TBytes().swap(Read.SigningInput);
        TDecryptResult Result{VerifiedSignerStatus(Signer.get(), ASignerCheck.TrustFolder)};
        // The signer status is always worked out, but only RequireTrusted turns an untrusted
        // signer into an error.
        if (ASignerCheck.RequireTrusted)
            RequireTrustedSigner(Result.Signer);
        std::vector<TSegmentInfo> Segments = TakeSegmentList(Manifest);

        // The processor makes the restored file visible only once it is
        // complete, as long as the manifest says and the payload checks passed,
        // so a failed decryption leaves nothing. A stream gets authentic
        // segments as they come; the payload checks still have the last word.
        const std::int64_t Size = Manifest.payload.source.fileSize;
        // A file output gets ReportEarlierFailure, so the payload checks decide before anything is
        // committed. A stream receives data as it comes and is checked afterwards.
        const bool Restored =
            AOutput.Stream
                ? TPayloadProcessor::DecryptFile(Payload.Location(), *AOutput.Stream, DEK.get(),
                                                 BaseIV, AAD, Segments, Size, Progress)
                : TPayloadProcessor::DecryptFile(Payload.Location(), AOutput.File, DEK.get(),
                                                 BaseIV, AAD, Segments, Size, Progress,
                                                 ReportEarlierFailure, CommitModeOf(AOutput));
        // False means the payload ended before the segment list did.
        if (!Restored)
            throw EVarnelError("Decryption cryptographic execution block fault.");
        // For a stream, the payload checks run only now, after every segment was written out.
        if (AOutput.Stream)
            ReportEarlierFailure();
        return Result;
    } catch (...) {
        ReportEarlierFailure();
        throw;
    }
}
