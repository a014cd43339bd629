// Throughput and peak memory of the payload processor.
//
//   payload_bench [--quick] [--folder DIR]
//
// Encrypts and decrypts a compressible and a random input of 256 MiB, then a
// 1 GiB input for the memory figure (--quick: 16 MiB and 64 MiB). Each step
// runs in a child process, so its peak RSS (ru_maxrss) is its own.

#include "container/manifest/ContainerDefaults.h"
#include "container/payload/SegmentAAD.h"
#include "container/payload/TOrderedWork.h"
#include "container/payload/TPayloadProcessor.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "platform/TempFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

enum class TKind { Compressible, Random };

// WriteInput writes whole 1 MiB buffers until Done reaches Size, so a Size that is not a multiple
// of MiB is rounded up to the next MiB.
struct TCase {
    const char* Name;
    TKind Kind;
    std::uint64_t Size;
};

// Filled by RunInChild from the time around the fork and from the rusage that wait4 returns.
struct TMeasure {
    double Seconds = 0;
    double CpuSeconds = 0; // user + system time of the child
    double PeakRssMiB = 0;
};

// Fast deterministic filler: benchmark data need not be cryptographic.
class TXorShift {
public:
    // Xorshift with shifts 13, 7 and 17; a nonzero state never turns zero, so the stream does not
    // collapse.
    std::uint64_t Next() {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return FState;
    }

private:
    // Every generator starts from this seed, so two inputs of the same kind and size are identical
    // byte for byte.
    std::uint64_t FState = 0x9E3779B97F4A7C15ull;
};

// Log-like text: compresses to roughly a fifth, like ordinary documents.
void FillCompressible(TXorShift& AGenerator, std::vector<char>& ABuffer) {
    static const char* Words[] = {"segment", "payload", "container", "label",  "manifest",
                                  "cipher",  "release", "category",  "origin", "review"};
    // Each line comes from one 64-bit value: an 8-digit number, two words chosen by the low bits
    // and by bits 8 and up, and an id from bits 20 and up; the longest line is under 40
    // characters, well within the 96-byte Line.
    std::size_t At = 0;
    while (At < ABuffer.size()) {
        std::uint64_t Value = AGenerator.Next();
        char Line[96];
        int Length = std::snprintf(Line, sizeof Line, "%08llu %s %s id=%llu\n",
                                   static_cast<unsigned long long>(Value % 100000000),
                                   Words[Value % 10], Words[(Value >> 8) % 10],
                                   static_cast<unsigned long long>((Value >> 20) % 65536));
        // A line that runs past the buffer end is cut off, and the next call starts a new line, so
        // every 1 MiB boundary can split a line.
        for (int Index = 0; Index < Length && At < ABuffer.size(); ++Index)
            ABuffer[At++] = Line[Index];
    }
}

void FillRandom(TXorShift& AGenerator, std::vector<char>& ABuffer) {
    // Fills 8 bytes per value; the 1 MiB buffer is a multiple of 8, so each byte is written.
    for (std::size_t At = 0; At + 8 <= ABuffer.size(); At += 8) {
        std::uint64_t Value = AGenerator.Next();
        std::memcpy(ABuffer.data() + At, &Value, 8);
    }
}

void WriteInput(const fs::path& APath, const TCase& ACase) {
    TXorShift Generator;
    std::vector<char> Buffer(MiB);
    std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
    for (std::uint64_t Done = 0; Done < ACase.Size; Done += Buffer.size()) {
        if (ACase.Kind == TKind::Random)
            FillRandom(Generator, Buffer);
        else
            FillCompressible(Generator, Buffer);
        Out.write(Buffer.data(), static_cast<std::streamsize>(Buffer.size()));
    }
    // A failed write leaves failbit set, so this single check after the loop covers every write.
    if (!Out)
        throw EVarnelError("Cannot write benchmark input " + APath.string());
}

bool SameContent(const fs::path& A, const fs::path& B) {
    std::ifstream InA(A, std::ios::binary), InB(B, std::ios::binary);
    std::vector<char> BufferA(MiB), BufferB(MiB);
    // Both files are read in 1 MiB chunks; a shorter last chunk sets eof and ends the loop, and a
    // length mismatch shows up as differing gcount values.
    while (InA && InB) {
        InA.read(BufferA.data(), static_cast<std::streamsize>(BufferA.size()));
        InB.read(BufferB.data(), static_cast<std::streamsize>(BufferB.size()));
        if (InA.gcount() != InB.gcount() ||
            std::memcmp(BufferA.data(), BufferB.data(), static_cast<std::size_t>(InA.gcount())))
            return false;
    }
    // Both streams must end at eof; if a file failed to open, the loop never runs, eof is false
    // and the files count as different.
    return InA.eof() && InB.eof();
}

// Runs AStep in a child process; its wall time and peak resident set.
template <typename TStep> TMeasure RunInChild(TStep AStep) {
    // Empties the stdio buffer so the child does not inherit parent output that has not been
    // written yet.
    std::fflush(stdout);
    auto Start = std::chrono::steady_clock::now();
    pid_t Child = ::fork();
    if (Child < 0)
        throw EVarnelError("fork failed");
    if (Child == 0) {
        try {
            AStep();
            // _Exit ends the child without returning into main, so it never continues the case
            // loop or runs destructors such as the scratch folder's.
            std::_Exit(0);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "step failed: %s\n", E.what());
            std::_Exit(1);
        }
    }
    int Status = 0;
    struct rusage Usage {};
    // A signal makes WIFEXITED false, so a crashed step also counts as a failure.
    if (::wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
        WEXITSTATUS(Status) != 0)
        throw EVarnelError("benchmark step failed");
    TMeasure Measure;
    Measure.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    // For example, 204800 KiB is shown as 200.0 MiB.
    Measure.PeakRssMiB = static_cast<double>(Usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    auto Seconds = [](const timeval& ATime) { return double(ATime.tv_sec) + ATime.tv_usec / 1e6; };
    // This covers every thread of the child, so with worker threads the CPU time can exceed the
    // wall time.
    Measure.CpuSeconds = Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
    return Measure;
}

void Report(const TCase& ACase, const char* AStep, std::uint64_t APayloadSize,
            const TMeasure& AMeasure) {
    // Rates use decimal megabytes of plaintext: 256 MiB is 268.4 MB, and at 2.0 s of wall time
    // that is 134.2 MB/s.
    double MB = static_cast<double>(ACase.Size) / 1e6;
    std::printf("%-13s %-8s %6.0f %8.1f %8.2f %8.1f %8.2f %8.1f %8.1f\n", ACase.Name, AStep,
                static_cast<double>(ACase.Size) / MiB, static_cast<double>(APayloadSize) / MiB,
                AMeasure.Seconds, MB / AMeasure.Seconds, AMeasure.CpuSeconds,
                MB / AMeasure.CpuSeconds, AMeasure.PeakRssMiB);
}

void RunCase(const fs::path& AFolder, const TCase& ACase) {
    const fs::path Input = AFolder / "input.bin";
    const fs::path Payload = AFolder / "payload.bin";
    const fs::path Restored = AFolder / "restored.bin";
    WriteInput(Input, ACase);

    // Made in the parent before either fork, so both children inherit the same key, IV and AAD;
    // each case gets new ones.
    const TBytes DEK = RandomBytes(32), BaseIV = RandomBytes(12);
    const TBytes AAD = BuildSegmentAAD(NewGuidText());
    // The segment list travels from the encrypting child to the decrypting
    // one the way a manifest carries it: as Base64 tags and sizes in a file.
    const fs::path ListFile = AFolder / "segments.txt";

    // The child's segment list is lost when it exits, so the list file is the only way it reaches
    // the decrypting child.
    TMeasure Encrypt = RunInChild([&] {
        TSegmentList Segments;
        std::string Hash;
        if (!TPayloadProcessor::EncryptFile(Input, Payload, DEK, BaseIV, AAD, DefaultSegmentSize,
                                            Segments, Hash))
            throw EVarnelError("payload encryption answered failure");
        std::ofstream List(ListFile, std::ios::trunc);
        for (const TSegmentInfo& Segment : Segments)
            List << Segment.Hash << ' ' << Segment.SegmentSize << '\n';
    });
    // This is read only after RunInChild returned, so the encrypting child succeeded and the
    // payload exists.
    const std::uint64_t PayloadSize = fs::file_size(Payload);
    Report(ACase, "encrypt", PayloadSize, Encrypt);

    TMeasure Decrypt = RunInChild([&] {
        TSegmentList Segments;
        std::ifstream List(ListFile);
        TSegmentInfo Segment;
        // Base64 tags hold no spaces, so reading with >> splits each line into tag and size; the
        // loop stops at the first pair that fails to read.
        while (List >> Segment.Hash >> Segment.SegmentSize)
            Segments.push_back(Segment);
        if (!TPayloadProcessor::DecryptFile(Payload, Restored, DEK, BaseIV, AAD, Segments,
                                            static_cast<std::int64_t>(ACase.Size)))
            throw EVarnelError("payload shorter than its segments");
    });
    Report(ACase, "decrypt", PayloadSize, Decrypt);

    // The comparison runs in the parent after both children, outside the measured time.
    if (!SameContent(Input, Restored))
        throw EVarnelError(std::string("restored file differs for ") + ACase.Name);
    // Each case removes its files, so the folder holds the files of one case at a time.
    for (const fs::path& File : {Input, Payload, Restored, ListFile})
        fs::remove(File);
}

} // namespace

int main(int argc, char** argv) {
    bool Quick = false;
    fs::path Parent = TempFolder();
    for (int Index = 1; Index < argc; ++Index) {
        std::string Argument = argv[Index];
        if (Argument == "--quick")
            Quick = true;
        else if (Argument == "--folder" && Index + 1 < argc)
            Parent = argv[++Index];
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--folder DIR]\n", argv[0]);
            return 2;
        }
    }
    const std::uint64_t Size = Quick ? 16 * MiB : 256 * MiB;
    const std::uint64_t BigSize = Quick ? 64 * MiB : 1024 * MiB;
    const TCase Cases[] = {
        {"compressible", TKind::Compressible, Size},
        {"random", TKind::Random, Size},
        {"compressible", TKind::Compressible, BigSize},
        {"random", TKind::Random, BigSize},
    };
    try {
        TTempFolder Folder(Parent, "varnel-bench-");
        // An empty step gives the resident set every forked child starts with, which is printed as
        // the floor for the RSS column.
        TMeasure Baseline = RunInChild([] {});
        std::printf("%zu worker threads (one per core) besides the calling one\n",
                    DefaultWorkerCount());
        std::printf("segment size %d bytes; MB/s counts plaintext bytes (10^6) per second of\n"
                    "wall time (includes the fsync before the output is renamed into place) and\n"
                    "of CPU time; peak RSS of the child (an idle child: %.1f MiB)\n\n",
                    DefaultSegmentSize, Baseline.PeakRssMiB);
        std::printf("%-13s %-8s %6s %8s %8s %8s %8s %8s %8s\n", "input", "step", "MiB", "payload",
                    "wall s", "MB/s", "CPU s", "CPU MB/s", "RSS MiB");
        // Cases run in order, and the first failure stops the run and exits with status 1.
        for (const TCase& Case : Cases)
            RunCase(Folder.Path(), Case);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "benchmark failed: %s\n", E.what());
        return 1;
    }
    return 0;
}
