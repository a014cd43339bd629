/*
 * Resolves the program's working folders to absolute, normalised paths and creates them when they
 * are missing. EnsureFolder does all checking and creating, and the other three functions only
 * pick a base path and pass it through it.
 */
#include "app/AppFolders.h"

#include "platform/AppLocations.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"

#include <system_error>

namespace fs = std::filesystem;

fs::path EnsureFolder(const fs::path& APath) {
    const fs::path Folder = fs::absolute(APath).lexically_normal();
    std::error_code Ec;
    // A failing check here is not reported on its own; creation is attempted next, and its error
    // code is the one that gets thrown.
    if (fs::is_directory(Folder, Ec))
        return Folder;
    fs::create_directories(Folder, Ec);
    if (!Ec && !fs::is_directory(Folder, Ec)) // a file of that name stands in the way
        Ec = std::make_error_code(std::errc::not_a_directory);
    if (Ec)
        throw EVarnelError("Cannot create folder \"" + Folder.string() + "\": " + Ec.message());
    return Folder;
}

fs::path EnsureAppFolder(const std::string& AName) {
    return EnsureFolder(ProgramFolder() / AName);
}

fs::path GetDataFolder() {
    return EnsureFolder(AppFolderPath(TAppFolder::Data));
}

fs::path GetCertificatesFolder() {
    return EnsureFolder(AppFolderPath(TAppFolder::Certificates));
}
