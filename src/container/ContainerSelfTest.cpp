/*
 * Runs a password container round trip in a fresh temporary folder. It encrypts a fixed plaintext,
 * checks the manifest's profile fields, and decrypts with the right password to compare bytes. It
 * then expects decryption to fail for a wrong password and for three repacked containers with a
 * tampered manifest, payload or wrapped key. TSelfTestRun logs one line per case and keeps one
 * pass flag that any failed case clears; an exception aborts the run. RunContainerSelfTest creates
 * and removes the folder around the run, and ContainerValidationOperations supplies the payload
 * functions for the validation vectors.
 */
#include "container/ContainerSelfTest.h"

#include "container/TTDFManager.h"
#include "container/manifest/ContainerDefaults.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/payload/TPayloadProcessor.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "crypto/Hex.h"
#include "crypto/ValidationVectors.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "platform/TFile.h"
#include "platform/TempFile.h"
#include "platform/TextCompare.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The restored file is compared with this text byte for byte, so any change to it, line ends
// included, fails the round trip.
const std::string Plaintext = "Varnel password self-test plaintext\r\nThis file must only decrypt "
                              "when the wrapped DEK is recovered correctly.";
const std::string Password = "kolm-trial-phrases";

// The manifest text and raw payload read back from a container. The tamper cases edit these and
// pack them again.
struct TContainerParts {
    std::string ManifestText;
    TBytes Payload;
};

// "varnel_selftest_" and the local start time as hhnnsszzz.
fs::path SelfTestFolder() {
    auto Now = NowUtc();
    std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    // The millisecond part comes from the time since the epoch modulo 1000. For example,
    // 14:05:09.042 gives varnel_selftest_140509042.
    auto Millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()) % 1000;
    char Name[64];
    std::snprintf(Name, sizeof Name, "varnel_selftest_%02d%02d%02d%03d", Local.tm_hour,
                  Local.tm_min, Local.tm_sec, static_cast<int>(Millis.count()));
    return TempFolder() / Name;
}

// The self-test's files are its own: a failure names the file without the
// system's reason.
TBytes ReadAll(const fs::path& APath) {
    try {
        TFile In = TFile::OpenToRead(APath);
        // Sized to the file, then shrunk to the count actually read.
        TBytes Bytes(static_cast<std::size_t>(In.Size()));
        Bytes.resize(In.Read(Bytes));
        return Bytes;
    } catch (const EVarnelError&) {
        throw EVarnelError("Cannot read \"" + APath.string() + "\".");
    }
}

void WriteAll(const fs::path& APath, const TBytes& AData) {
    try {
        TFile Out = TFile::Create(APath);
        Out.Write(AData);
        // Close sits inside the try, so a failure while closing is reported with the same message.
        Out.Close();
    } catch (const EVarnelError&) {
        throw EVarnelError("Cannot write \"" + APath.string() + "\".");
    }
}

TContainerParts ReadContainerParts(const fs::path& AContainerPath) {
    TZipReader Archive(AContainerPath);
    TBytes Manifest;
    try {
        // Falls back to the name "manifest.json" when ManifestEntryName cannot be read. The
        // payload entry has no fallback.
        Manifest = Archive.ReadEntry(ManifestEntryName);
    } catch (const EVarnelError&) {
        Manifest = Archive.ReadEntry("manifest.json");
    }
    return {TextOf(Manifest), Archive.ReadEntry(PayloadEntryName)};
}

std::string TamperManifestVersionKey(std::string AText) {
    const std::string From = "\"tdf_spec_version\"", To = "\"tdf_spec_version.\"";
    // Each occurrence gets a dot before its closing quote, so no key of that exact name is left.
    // The search resumes past the replacement.
    for (std::size_t At = AText.find(From); At != std::string::npos;
         At = AText.find(From, At + To.size()))
        AText.replace(At, From.size(), To);
    return AText;
}

std::string TamperWrappedKey(std::string AText) {
    const std::string Key = "\"wrappedKey\":\"";
    std::size_t At = AText.find(Key);
    // At least one character must follow the opening quote, since that character is changed.
    if (At == std::string::npos || At + Key.size() >= AText.size())
        throw EVarnelError("wrappedKey field not found in test manifest.");
    char& First = AText[At + Key.size()];
    // Swapping between 'A' and 'B' changes the value whatever its first character was.
    First = First == 'A' ? 'B' : 'A';
    return AText;
}

enum class TTamperMode { None, ManifestVersionKey, WrappedKey };

class TSelfTestRun {
public:
    TSelfTestRun(const TLogLineProc& ALog, const TDecryptFunction& ADecrypt, fs::path AFolder)
        : FLog(ALog), FDecrypt(ADecrypt), FFolder(std::move(AFolder)) {}

    void Run() {
        const fs::path PlainFile = FFolder / "plain.txt", Container = FFolder / "password.tdf",
                       Restored = FFolder / "plain.out";
        WriteAll(PlainFile, BytesOf(Plaintext));
        FLog("Self-test: encrypting temporary password-protected container...");
        // The container gets the default segment size and labels, Password, and a date 365 days
        // after now.
        TTDFManager::EncryptFile(PlainFile, Container, nullptr, nullptr, DefaultSegmentSize,
                                 DefaultClassification, DefaultReleasability, true, Password,
                                 "text/plain", DefaultOriginator, "TECHNICAL DATA", "",
                                 NowUtc() + std::chrono::days(365));
        // The profile is checked on the manifest as written into the container, read back from the
        // file.
        CheckProfile(TVarnelManifest::FromJson(ReadContainerParts(Container).ManifestText));

        FLog("Self-test: decrypting with correct password...");
        FDecrypt(Container, Restored, nullptr, Password);
        if (BytesEqual(ReadAll(PlainFile), ReadAll(Restored)))
            FLog("Correct password round-trip: ok");
        else
            Fail("Correct password round-trip: failed - plaintext mismatch");

        // The password differs only by one trailing character.
        ExpectDecryptFailure(Container, Password + "x", "Wrong password rejection");
        ExpectTamperRejected("manifest-tamper.tdf", TTamperMode::ManifestVersionKey, false,
                             "Manifest tamper detection");
        // The manifest stays as written; only the payload's first byte is changed.
        ExpectTamperRejected("payload-tamper.tdf", TTamperMode::None, true,
                             "Payload tamper detection");
        ExpectTamperRejected("wrapped-key-tamper.tdf", TTamperMode::WrappedKey, false,
                             "Wrapped key tamper detection");
        FLog(FPassed ? "Password container self-test completed: ok"
                     : "Password container self-test completed: failed");
    }

    bool Passed() const { return FPassed; }

private:
    void Fail(const std::string& ALine) {
        FLog(ALine);
        FPassed = false;
    }

    void CheckProfile(const TVarnelManifest& AManifest) {
        bool Ok = SameTextIgnoringCase(AManifest.tdf_spec_version, "Varnel-1.0") &&
                  SameTextIgnoringCase(AManifest.c14nAlg, "JCS-RFC8785") &&
                  SameTextIgnoringCase(AManifest.encryptionInformation.segmentIntegrity.aad.profile,
                                       "Varnel-segment-aad-v1") &&
                  SameTextIgnoringCase(AManifest.oLABEL.class_, "O");
        if (Ok)
            FLog("Manifest profile metadata: ok");
        else
            Fail("Manifest profile metadata: failed");
    }

    fs::path RandomPath(const std::string& AExtension) const {
        return FFolder / (NewGuidText() + AExtension);
    }

    void ExpectTamperRejected(const std::string& AName, TTamperMode AMode, bool AFlipPayload,
                              const std::string& ACaseName) {
        // Every case starts from the untouched password.tdf, so tampering never builds up across
        // cases.
        TContainerParts Parts = ReadContainerParts(FFolder / "password.tdf");
        if (AMode == TTamperMode::ManifestVersionKey)
            Parts.ManifestText = TamperManifestVersionKey(Parts.ManifestText);
        else if (AMode == TTamperMode::WrappedKey)
            Parts.ManifestText = TamperWrappedKey(Parts.ManifestText);
        if (AFlipPayload) {
            if (Parts.Payload.empty())
                throw EVarnelError("Payload is empty; cannot tamper test payload.");
            // Flips the lowest bit of the first payload byte.
            Parts.Payload[0] ^= 0x01;
        }
        // A random name keeps each case's payload copy apart. CreatePackage then packs it with the
        // edited manifest under AName.
        fs::path PayloadCopy = RandomPath(".payload");
        WriteAll(PayloadCopy, Parts.Payload);
        TVarnelContainer::CreatePackage(PayloadCopy, Parts.ManifestText, FFolder / AName, {});
        ExpectDecryptFailure(FFolder / AName, Password, ACaseName);
    }

    void ExpectDecryptFailure(const fs::path& AContainer, const std::string& APassword,
                              const std::string& ACaseName) {
        try {
            // Only EVarnelError counts as a rejection. Any other exception passes up and aborts
            // the whole run.
            FDecrypt(AContainer, RandomPath(".out"), nullptr, APassword);
        } catch (const EVarnelError& E) {
            FLog(ACaseName + ": ok - " + E.what());
            return;
        }
        Fail(ACaseName + ": failed - decrypt unexpectedly succeeded");
    }

    // Held by reference, so the caller's log and decrypt function must outlive the run, as they do
    // in RunContainerSelfTest.
    const TLogLineProc& FLog;
    const TDecryptFunction& FDecrypt;
    fs::path FFolder;
    bool FPassed = true;
};

void CreateSelfTestFolder(const fs::path& AFolder) {
    std::error_code Ec;
    fs::create_directories(AFolder, Ec);
    if (Ec)
        throw EVarnelError("Cannot create folder \"" + AFolder.string() + "\": " + Ec.message());
}

void RemoveSelfTestFolder(const fs::path& AFolder) {
    std::error_code Ec;
    fs::remove_all(AFolder, Ec);
    if (Ec)
        throw EVarnelError("Cannot remove folder \"" + AFolder.string() + "\": " + Ec.message());
}

} // namespace

bool RunContainerSelfTest(const TLogLineProc& ALog, const TDecryptFunction& ADecrypt) {
    // Its own lines report the cipher's known answer; the verdict of this run
    // is the container round trip's.
    (void)RunAESGCMKnownAnswer(ALog);
    const fs::path Folder = SelfTestFolder();
    CreateSelfTestFolder(Folder);
    // When the caller gives no decrypt function, TTDFManager::DecryptFile is used.
    const TDecryptFunction Decrypt =
        ADecrypt ? ADecrypt
                 : [](const std::string& AIn, const std::string& AOut, const TOpenSSLCert* AKey,
                      const std::string& APassword) {
                       TTDFManager::DecryptFile(AIn, AOut, AKey, APassword);
                   };
    TSelfTestRun Run(ALog, Decrypt, Folder);
    // Stays false when the run throws, so an aborted run reports failure.
    bool Passed = false;
    try {
        Run.Run();
        Passed = Run.Passed();
    } catch (const std::exception& E) {
        ALog(std::string("Password container self-test aborted: ") + E.what());
    }
    // Not finding the folder gone is a failure of its own, reported to the caller.
    RemoveSelfTestFolder(Folder);
    return Passed;
}

TValidationOperations ContainerValidationOperations() {
    TValidationOperations Operations;
    // The validation vectors use these two payload functions.
    Operations.CalculateSHA256 = TPayloadProcessor::CalculateSHA256;
    Operations.DeriveSegmentIV = TPayloadProcessor::DeriveSegmentIV;
    return Operations;
}
