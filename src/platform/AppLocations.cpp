#include "platform/AppLocations.h"

#include "platform/ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

// The share folder of an install as seen from its program folder
// ("../share/varnel" for the usual prefixes); set by the build.
#ifndef VARNEL_SHARE_FROM_BIN
#define VARNEL_SHARE_FROM_BIN "../share/varnel"
#endif

namespace {

const char* FolderName(TAppFolder AFolder) {
    switch (AFolder) {
    case TAppFolder::Data:
        return "Data";
    case TAppFolder::Certificates:
        return "Certificates";
    case TAppFolder::Docs:
        return "Docs";
    }
    return "";
}

// An environment path that names a folder: set, not empty and absolute (the
// XDG rule: a relative path is ignored).
fs::path AbsoluteEnvPath(const char* AName) {
    const char* Value = std::getenv(AName);
    if (!Value || !*Value)
        return {};
    fs::path Path(Value);
    return Path.is_absolute() ? Path : fs::path();
}

} // namespace

fs::path AppFolderPath(TAppFolder AFolder, const TFolderFacts& AFacts) {
    const bool Installed = !AFacts.InstalledDocs.empty();
    if (AFolder == TAppFolder::Docs && Installed)
        return AFacts.InstalledDocs;
    if (AFolder != TAppFolder::Docs && (Installed || !AFacts.ProgramFolderWritable))
        return AFacts.UserDataHome / "varnel" / FolderName(AFolder);
    return AFacts.ProgramFolder / FolderName(AFolder);
}

fs::path AppFolderPath(TAppFolder AFolder) {
    return AppFolderPath(AFolder, CurrentFolderFacts());
}

TFolderFacts CurrentFolderFacts() {
    TFolderFacts Facts;
    Facts.ProgramFolder = fs::absolute(ProgramFolder()).lexically_normal();
    std::error_code Ec;
    const fs::path Docs = (Facts.ProgramFolder / VARNEL_SHARE_FROM_BIN / "Docs").lexically_normal();
    if (fs::is_directory(Docs, Ec))
        Facts.InstalledDocs = Docs;
    Facts.ProgramFolderWritable = ::access(Facts.ProgramFolder.c_str(), W_OK) == 0;
    Facts.UserDataHome = UserDataHome();
    return Facts;
}

fs::path UserDataHome() {
    if (fs::path Xdg = AbsoluteEnvPath("XDG_DATA_HOME"); !Xdg.empty())
        return Xdg;
    fs::path Home = AbsoluteEnvPath("HOME");
    if (Home.empty())
        if (const passwd* Entry = ::getpwuid(::getuid()); Entry && Entry->pw_dir)
            Home = Entry->pw_dir;
    return Home / ".local" / "share";
}
