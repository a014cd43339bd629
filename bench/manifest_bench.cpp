// Time and peak memory of reading hostile and large manifests.
//
//   manifest_bench --varnel PATH [--folder DIR] [--segments N]
//
// Builds a small password container, then beside it:
//   bomb.tdf      its manifest with "pad":[0,0,...] inserted up to 64 MiB of
//                 text, deflated to about 66 KB;
//   bomb-4m.tdf   the same padded only to just under the manifest size the
//                 container's payload allows, so that the parse itself meets it;
//   segments.tdf  a validly sealed manifest of N segments (default 300000, what
//                 a 300 GiB file has) beside the small payload.
// The bombs go through `varnel inspect` and `varnel decrypt` with a wrong
// password; the large manifest goes through the manifest work of decryption
// (read the entry with the limit of an N MiB payload, parse, open the password
// entry, verify the root HMAC, take the segment list). Every step runs in a
// fresh process; its wall time and peak RSS (ru_maxrss) are printed.

#include "container/TTDFManager.h"
#include "container/access/KeyAccess.h"
#include "container/manifest/ContainerDefaults.h"
#include "container/manifest/ManifestProtection.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/payload/TPayloadProcessor.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "crypto/Base64.h"
#include "platform/Error.h"
#include "support/PaddedManifest.h"

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef MANIFEST_BENCH_EARLIER
#include "container/manifest/ManifestLimits.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr const char* Password = "bench-password";

struct TMeasure {
    double Seconds = 0;
    double PeakRssMiB = 0;
    int ExitCode = 0;
};

// Runs AArguments (the program first) in a new process, its output to
// AOutputFile, and measures it.
TMeasure Run(const std::vector<std::string>& AArguments, const fs::path& AOutputFile) {
    const auto Start = std::chrono::steady_clock::now();
    pid_t Child = ::fork();
    if (Child < 0)
        throw EVarnelError("fork failed");
    if (Child == 0) {
        std::FILE* Out = std::fopen(AOutputFile.c_str(), "w");
        if (Out) {
            ::dup2(::fileno(Out), STDOUT_FILENO);
            ::dup2(::fileno(Out), STDERR_FILENO);
        }
        std::vector<char*> Argv;
        for (const std::string& Argument : AArguments)
            Argv.push_back(const_cast<char*>(Argument.c_str()));
        Argv.push_back(nullptr);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    int Status = 0;
    struct rusage Usage {};
    if (::wait4(Child, &Status, 0, &Usage) != Child)
        throw EVarnelError("wait4 failed");
    TMeasure Result;
    Result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Result.PeakRssMiB = double(Usage.ru_maxrss) / 1024.0;
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    return Result;
}

std::string FirstLineOf(const fs::path& AFile) {
    std::ifstream In(AFile);
    std::string Line;
    std::getline(In, Line);
    return Line.size() > 150 ? Line.substr(0, 150) + "..." : Line;
}

void WriteText(const fs::path& APath, const std::string& AText) {
    std::ofstream(APath, std::ios::binary) << AText;
}

// A ZIP archive with the manifest deflated (level 9) and the payload stored.
void WriteContainer(const fs::path& APath, const std::string& AManifest, const TBytes& APayload) {
    int Error = 0;
    zip_t* Zip = zip_open(APath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
    if (!Zip)
        throw EVarnelError("Cannot create " + APath.string());
    auto Add = [Zip](std::string_view AName, const void* AData, std::size_t ASize,
                     std::int32_t AMethod) {
        zip_source_t* Source = zip_source_buffer(Zip, AData, ASize, 0);
        zip_int64_t Index = zip_file_add(Zip, std::string(AName).c_str(), Source, 0);
        if (Index < 0 || zip_set_file_compression(Zip, Index, AMethod, 9) != 0)
            throw EVarnelError("Cannot add " + std::string(AName));
    };
    Add(ManifestEntryName, AManifest.data(), AManifest.size(), ZIP_CM_DEFLATE);
    Add(PayloadEntryName, APayload.data(), APayload.size(), ZIP_CM_STORE);
    if (zip_close(Zip) != 0)
        throw EVarnelError("Cannot write " + APath.string());
}

// The manifest with ASegments segments, sealed again with the password.
std::string WithSegments(const std::string& AManifest, std::size_t ASegments) {
    TVarnelManifest Manifest = TVarnelManifest::FromJson(AManifest);
    auto& Segments = Manifest.encryptionInformation.segmentIntegrity.segments;
    Segments.clear();
    TBytes Tag(16);
    for (std::size_t Index = 0; Index < ASegments; ++Index) {
        std::memcpy(Tag.data(), &Index, sizeof Index);
        Segments.push_back({BytesToBase64(Tag), DefaultSegmentSize + 16});
    }
    Manifest.payload.source.fileSize = std::int64_t(ASegments) * DefaultSegmentSize;
    TBytes DEK = OpenPasswordEntry(Manifest.encryptionInformation.keyAccess.at(0), Password);
    const TBytes BaseIV = Base64ToBytes(Manifest.encryptionInformation.method.iv);
    Manifest.rootSignature.sig = ComputeRootHMAC(BuildSigningInput(Manifest.ToJson()), DEK, BaseIV);
    return Manifest.ToJson();
}

// The manifest work of decryption, as TTDFManager::DecryptFile does it, on a
// container whose payload is taken to be ASegments MiB: what stays in memory
// at once decides the peak. Built with -DMANIFEST_BENCH_EARLIER against the
// sources before manifest reading was bounded, it does what they did.
int ReadLargeManifest(const fs::path& AContainer, std::size_t ASegments) {
    TZipReader Archive(AContainer);
    TSegmentList Segments;
#ifndef MANIFEST_BENCH_EARLIER
    if (Archive.EntrySize(ManifestEntryName) > ManifestSizeLimit(ASegments * MiB))
        throw EVarnelError("manifest beyond the limit");
    std::string Text;
    Archive.ReadEntryTo(ManifestEntryName, [&Text](const std::uint8_t* AData, std::size_t ASize) {
        Text.append(reinterpret_cast<const char*>(AData), ASize);
    });
    TProtectedManifest Read = ReadProtectedManifest(std::move(Text));
    TVarnelManifest& Manifest = Read.Manifest;
    const TBytes BaseIV = Base64ToBytes(Manifest.encryptionInformation.method.iv);
    TBytes DEK = OpenPasswordEntry(Manifest.encryptionInformation.keyAccess.at(0), Password);
    VerifyRootIntegrity(Manifest, Read.SigningInput, DEK, BaseIV);
    TBytes().swap(Read.SigningInput);
    for (TSegmentItem& Item : Manifest.encryptionInformation.segmentIntegrity.segments)
        Segments.push_back({std::move(Item.tag), Item.encryptedSegmentSize - 16, {}});
#else
    TBytes Bytes = Archive.ReadEntry(ManifestEntryName);
    std::string Text = TextOf(Bytes);
    TVarnelManifest Manifest = TVarnelManifest::FromJson(Text);
    const TBytes BaseIV = Base64ToBytes(Manifest.encryptionInformation.method.iv);
    TBytes DEK = OpenPasswordEntry(Manifest.encryptionInformation.keyAccess.at(0), Password);
    for (const TSegmentItem& Item : Manifest.encryptionInformation.segmentIntegrity.segments)
        Segments.push_back({Item.tag, Item.encryptedSegmentSize - 16, {}});
    VerifyRootIntegrity(Manifest, Text, DEK, BaseIV);
#endif
    std::printf("read %zu segments, root HMAC verified\n", Segments.size());
    return Segments.size() == ASegments ? 0 : 1;
}

int BuildContainers(const fs::path& AFolder, std::size_t ASegments) {
    const fs::path Plain = AFolder / "plain.txt", Small = AFolder / "small.tdf";
    WriteText(Plain, "A short protected text.\n");
    TTDFManager::EncryptFile(Plain.string(), Small.string(), nullptr, nullptr, DefaultSegmentSize,
                             DefaultClassification, DefaultReleasability, true, Password,
                             "text/plain", DefaultOriginator, DefaultCategories, "",
                             std::chrono::system_clock::now());
    TZipReader Archive(Small);
    const std::string Manifest = TextOf(Archive.ReadEntry(ManifestEntryName));
    const TBytes Payload = Archive.ReadEntry(PayloadEntryName);
    const fs::path Bomb = AFolder / "bomb.tdf", Bomb4 = AFolder / "bomb-4m.tdf";
    const fs::path Large = AFolder / "segments.tdf";
    WriteContainer(Bomb, PaddedManifest(Manifest, 64 * MiB), Payload);
    WriteContainer(Bomb4, PaddedManifest(Manifest, 4 * MiB - 64), Payload);
    WriteContainer(Large, WithSegments(Manifest, ASegments), Payload);
    WriteText(AFolder / "wrong.txt", "not the password\n");
    std::printf("bomb.tdf %ju bytes, bomb-4m.tdf %ju bytes, segments.tdf %ju bytes (%zu "
                "segments)\n",
                std::uintmax_t(fs::file_size(Bomb)), std::uintmax_t(fs::file_size(Bomb4)),
                std::uintmax_t(fs::file_size(Large)), ASegments);
    return 0;
}

void Report(const char* AStep, const TMeasure& AMeasure, const fs::path& AOutput) {
    std::printf("%-34s %8.2f s %9.1f MiB  exit %d  %s\n", AStep, AMeasure.Seconds,
                AMeasure.PeakRssMiB, AMeasure.ExitCode, FirstLineOf(AOutput).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::string Varnel;
        fs::path Folder;
        std::size_t Segments = 300000;
        for (int Index = 1; Index < argc; ++Index) {
            const std::string Argument = argv[Index];
            if (Argument == "--build" && Index + 2 < argc)
                return BuildContainers(argv[Index + 1], std::stoul(argv[Index + 2]));
            if (Argument == "--read-large" && Index + 2 < argc)
                return ReadLargeManifest(argv[Index + 1], std::stoul(argv[Index + 2]));
            if (Argument == "--varnel" && Index + 1 < argc)
                Varnel = fs::absolute(argv[++Index]).string();
            else if (Argument == "--folder" && Index + 1 < argc)
                Folder = argv[++Index];
            else if (Argument == "--segments" && Index + 1 < argc)
                Segments = std::stoul(argv[++Index]);
            else {
                std::fprintf(stderr,
                             "usage: manifest_bench --varnel PATH [--folder DIR] [--segments N]\n");
                return 2;
            }
        }
        if (Varnel.empty())
            throw EVarnelError("--varnel PATH is required");
        if (Folder.empty())
            Folder = fs::temp_directory_path() / ("manifest-bench-" + std::to_string(::getpid()));
        fs::create_directories(Folder);

        // Built in a process of its own: a measured child starts from its
        // parent's resident set, which must stay small.
        const fs::path Output = Folder / "step.out";
        const std::string Self = fs::canonical("/proc/self/exe").string();
        const TMeasure Built =
            Run({Self, "--build", Folder.string(), std::to_string(Segments)}, Output);
        if (Built.ExitCode != 0)
            throw EVarnelError("building the containers failed: " + FirstLineOf(Output));
        std::printf("%s\n\n", FirstLineOf(Output).c_str());
        const fs::path Bomb = Folder / "bomb.tdf", Bomb4 = Folder / "bomb-4m.tdf";
        const fs::path Large = Folder / "segments.tdf";
        const std::string Wrong = (Folder / "wrong.txt").string();
        for (const fs::path& Container : {Bomb, Bomb4}) {
            const std::string Name = Container.filename().string();
            Report(("inspect " + Name).c_str(),
                   Run({Varnel, "inspect", Container.string()}, Output), Output);
            Report(("decrypt " + Name + ", wrong password").c_str(),
                   Run({Varnel, "decrypt", Container.string(), "-o", (Folder / "out").string(),
                        "--password-file", Wrong},
                       Output),
                   Output);
        }
        Report(("manifest of " + std::to_string(Segments) + " segments").c_str(),
               Run({Self, "--read-large", Large.string(), std::to_string(Segments)}, Output),
               Output);
        fs::remove_all(Folder);
        return 0;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "manifest_bench: %s\n", E.what());
        return 1;
    }
}
