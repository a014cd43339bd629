/*
 * Helpers shared by the fuzz targets: they view the input bytes as a string, create one scratch
 * folder per process, write inputs into it, and abort on a broken invariant so that the input
 * counts as a crash.
 */
#include "FuzzSupport.h"

#include "platform/TempFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

std::string InputText(const std::uint8_t* AData, std::size_t ASize) {
    return std::string(reinterpret_cast<const char*>(AData), ASize);
}

const std::filesystem::path& FuzzScratchFolder() {
    // A function-local static is built on the first call and reused by every later one; it is
    // destroyed at exit.
    static const TTempFolder Folder(TempFolder(), "varnel-fuzz");
    return Folder.Path();
}

std::filesystem::path WriteScratchFile(std::string_view AName, const std::uint8_t* AData,
                                       std::size_t ASize) {
    std::filesystem::path Path = FuzzScratchFolder() / AName;
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
    Out.close();
    // Checked after close(), so a failure to open, write or flush all lead here.
    if (!Out)
        FuzzFailure("cannot write the scratch file " + Path.string());
    return Path;
}

void FuzzFailure(std::string_view AWhat) {
    std::fprintf(stderr, "Fuzz invariant broken: %.*s\n", static_cast<int>(AWhat.size()),
                 AWhat.data());
    std::abort();
}
