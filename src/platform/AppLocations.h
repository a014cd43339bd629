#pragma once

#include <filesystem>

// Where the program keeps "Data", "Certificates" and "Docs". Run from a
// writable folder that is not an install prefix (the build tree, an unpacked
// copy) all three sit beside the program. Installed, or when the program's
// folder is read-only, the user's own folders move to the user's data folder
// ($XDG_DATA_HOME/varnel) and the documents are read from the install's share
// folder when it has them.
enum class TAppFolder { Data, Certificates, Docs };

// What decides the places; gathered from the running process by
// CurrentFolderFacts, spelled out by tests.
struct TFolderFacts {
    std::filesystem::path ProgramFolder;
    std::filesystem::path InstalledDocs; // <prefix>/share/varnel/Docs when it exists, else empty
    bool ProgramFolderWritable = true;
    std::filesystem::path UserDataHome; // $XDG_DATA_HOME, else ~/.local/share
};

// The folder's full path; nothing is created.
std::filesystem::path AppFolderPath(TAppFolder AFolder, const TFolderFacts& AFacts);
std::filesystem::path AppFolderPath(TAppFolder AFolder);

TFolderFacts CurrentFolderFacts();

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share (the
// password database's home folder when HOME is unset).
std::filesystem::path UserDataHome();
