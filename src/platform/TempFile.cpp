#include "platform/TempFile.h"

#include "platform/Error.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Template(const fs::path& AFolder, std::string_view APrefix) {
    return (AFolder / (std::string(APrefix) + "XXXXXX")).string();
}

void FsyncFolder(const fs::path& APath) {
    int Fd = ::open(APath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return;
    ::fsync(Fd);
    ::close(Fd);
}

// Live temporary files, readable from a signal handler: each slot holds a
// heap copy of a path or null. Slots are claimed and released atomically.
constexpr std::size_t MaxLiveTempFiles = 64;
std::array<std::atomic<char*>, MaxLiveTempFiles> LiveTempFiles{};

void RegisterLive(const fs::path& APath) {
    char* Copy = ::strdup(APath.c_str());
    for (auto& Slot : LiveTempFiles) {
        char* Expected = nullptr;
        if (Slot.compare_exchange_strong(Expected, Copy))
            return;
    }
    std::free(Copy); // more than the table holds: only interrupt clean-up misses it
}

void UnregisterLive(const fs::path& APath) {
    for (auto& Slot : LiveTempFiles) {
        char* Current = Slot.load();
        if (Current && APath == Current && Slot.compare_exchange_strong(Current, nullptr)) {
            std::free(Current);
            return;
        }
    }
}

extern "C" void RemoveLiveTempFilesAndExit(int ASignal) {
    for (auto& Slot : LiveTempFiles)
        if (char* Path = Slot.load())
            ::unlink(Path);
    ::_exit(128 + ASignal);
}

} // namespace

void RemoveTempFilesOnInterrupt() {
    struct sigaction Action {};
    Action.sa_handler = RemoveLiveTempFilesAndExit;
    sigemptyset(&Action.sa_mask);
    for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGBUS})
        ::sigaction(Signal, &Action, nullptr);
}

fs::path TempFolder() {
    std::error_code Ec;
    fs::path P = fs::temp_directory_path(Ec);
    return Ec ? fs::path("/tmp") : P;
}

fs::path FolderOf(const fs::path& APath) {
    fs::path Parent = APath.parent_path();
    return Parent.empty() ? fs::path(".") : Parent;
}

namespace {

// A new file in AFolder, open for reading and writing; its name goes to AName.
int CreateUniqueHandle(const fs::path& AFolder, std::string_view APrefix, std::string& AName) {
    AName = Template(AFolder, APrefix);
    // mkostemp opens with O_RDWR | O_CREAT | O_EXCL and mode 0600.
    int Fd = ::mkostemp(AName.data(), O_CLOEXEC);
    if (Fd < 0)
        throw EVarnelError("Cannot create a temporary file in \"" + AFolder.string() +
                           "\": " + std::strerror(errno));
    return Fd;
}

fs::path CreateUniqueFolder(const fs::path& AFolder, std::string_view APrefix) {
    std::string Name = Template(AFolder, APrefix);
    if (::mkdtemp(Name.data()) == nullptr)
        throw EVarnelError("Cannot create a temporary folder in \"" + AFolder.string() +
                           "\": " + std::strerror(errno));
    return Name;
}

} // namespace

TTempFile::TTempFile(const fs::path& AFolder, std::string_view APrefix) {
    std::string Name;
    const int Handle = CreateUniqueHandle(AFolder, APrefix, Name);
    FPath = Name;
    FFile = TFile::Adopt(Handle, FPath);
    RegisterLive(FPath);
}

TTempFile::~TTempFile() {
    UnregisterLive(FPath);
    if (!FCommitted) {
        std::error_code Ec;
        fs::remove(FPath, Ec);
    }
}

void TTempFile::Complete() {
    FFile.SyncToDisk();
    FFile.Close();
}

void TTempFile::CommitTo(const fs::path& ATarget) {
    if (FFile.IsOpen())
        Complete();
    UnregisterLive(FPath);
    if (::rename(FPath.c_str(), ATarget.c_str()) != 0) {
        int Error = errno;
        RegisterLive(FPath);
        throw EVarnelError("Cannot write \"" + ATarget.string() + "\": " + std::strerror(Error));
    }
    FCommitted = true;
    FsyncFolder(FolderOf(ATarget));
}

TTempFolder::TTempFolder(const fs::path& AParent, std::string_view APrefix)
    : FPath(CreateUniqueFolder(AParent, APrefix)) {}

TTempFolder::~TTempFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
}

TFile CreateUnnamedTempFile(const fs::path& AFolder) {
    int Handle = ::open(AFolder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (Handle < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string Name;
        Handle = CreateUniqueHandle(AFolder, ".varnel-spool-", Name);
        ::unlink(Name.c_str());
    }
    if (Handle < 0)
        throw EVarnelError("Cannot create a temporary file in \"" + AFolder.string() +
                           "\": " + std::strerror(errno));
    return TFile::Adopt(Handle, AFolder);
}
