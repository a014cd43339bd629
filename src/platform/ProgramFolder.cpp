/*
 * Finds the folder the running program's executable sits in, by reading the /proc/self/exe link,
 * unless a test has set an override. Falls back to the working folder.
 */
#include "platform/ProgramFolder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {
// A function-local static, so the override exists before its first use.
fs::path& FolderOverride() {
    static fs::path Override;
    return Override;
}
} // namespace

fs::path ProgramFolder() {
    if (!FolderOverride().empty())
        return FolderOverride();
    std::error_code Ec;
    fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
    // Without /proc the link cannot be read, and the working folder is used instead.
    return Ec ? fs::current_path() : Exe.parent_path();
}

void SetProgramFolderForTesting(const fs::path& AFolder) {
    FolderOverride() = AFolder;
}
