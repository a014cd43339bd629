#include "platform/TempFile.h"

#include "platform/Error.h"

#include <cerrno>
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

void FsyncPath(const fs::path& APath, int AFlags) {
    int Fd = ::open(APath.c_str(), AFlags | O_CLOEXEC);
    if (Fd < 0)
        return;
    ::fsync(Fd);
    ::close(Fd);
}

} // namespace

fs::path TempFolder() {
    std::error_code Ec;
    fs::path P = fs::temp_directory_path(Ec);
    return Ec ? fs::path("/tmp") : P;
}

fs::path FolderOf(const fs::path& APath) {
    fs::path Parent = APath.parent_path();
    return Parent.empty() ? fs::path(".") : Parent;
}

fs::path CreateUniqueFile(const fs::path& AFolder, std::string_view APrefix) {
    std::string Name = Template(AFolder, APrefix);
    // mkstemp opens with O_CREAT | O_EXCL and mode 0600.
    int Fd = ::mkstemp(Name.data());
    if (Fd < 0)
        throw EVarnelError("Cannot create a temporary file in \"" + AFolder.string() +
                           "\": " + std::strerror(errno));
    ::close(Fd);
    return Name;
}

fs::path CreateUniqueFolder(const fs::path& AFolder, std::string_view APrefix) {
    std::string Name = Template(AFolder, APrefix);
    if (::mkdtemp(Name.data()) == nullptr)
        throw EVarnelError("Cannot create a temporary folder in \"" + AFolder.string() +
                           "\": " + std::strerror(errno));
    return Name;
}

TTempFile::TTempFile(const fs::path& AFolder, std::string_view APrefix)
    : FPath(CreateUniqueFile(AFolder, APrefix)) {}

TTempFile::~TTempFile() {
    if (!FCommitted) {
        std::error_code Ec;
        fs::remove(FPath, Ec);
    }
}

void TTempFile::CommitTo(const fs::path& ATarget) {
    FsyncPath(FPath, O_RDONLY);
    if (::rename(FPath.c_str(), ATarget.c_str()) != 0)
        throw EVarnelError("Cannot write \"" + ATarget.string() + "\": " + std::strerror(errno));
    FCommitted = true;
    FsyncPath(FolderOf(ATarget), O_RDONLY | O_DIRECTORY);
}

TTempFolder::TTempFolder(const fs::path& AParent, std::string_view APrefix)
    : FPath(CreateUniqueFolder(AParent, APrefix)) {}

TTempFolder::~TTempFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
}
