/*
 * Creates a file exclusively, writes it, syncs it and closes it, and deletes it again if any step
 * throws. O_EXCL with O_CREAT fails on an existing name, and O_NOFOLLOW refuses a symbolic link as
 * the final component.
 */
#include "platform/NewFile.h"

#include "platform/TFile.h"

#include <cerrno>
#include <fcntl.h>

void WriteNewFile(const std::filesystem::path& APath, std::span<const std::uint8_t> AData,
                  mode_t AMode) {
    const int Handle =
        ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AMode);
    if (Handle < 0)
        RaiseFileError("Cannot write", APath);
    try {
        TFile File = TFile::Adopt(Handle, APath);
        File.Write(AData);
        File.SyncToDisk();
        File.Close();
    } catch (...) {
        std::error_code Ec;
        // The error_code overload keeps a failed removal from replacing the exception being
        // rethrown.
        std::filesystem::remove(APath, Ec);
        throw;
    }
}
