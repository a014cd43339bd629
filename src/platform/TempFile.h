#pragma once

#include "platform/TFile.h"

#include <filesystem>
#include <string_view>

// The user's temporary folder.
std::filesystem::path TempFolder();

// A file that exists only for the duration of one operation: created on
// construction, removed on destruction unless it was committed (renamed over
// its final destination). It is written through the descriptor that created
// it, never opened again by name for writing, so what is written is always
// the file that was created.
class TTempFile {
public:
    TTempFile(const std::filesystem::path& AFolder, std::string_view APrefix);
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

    // The file, open for reading and writing, at its start when new. Its
    // failures are worded as a produced file's (WritingWording) and name
    // Path(), unless it is shown as the file it will become (TFile::ShowAs).
    TFile& File() { return FFile; }

    // Flushes the finished file to disk and closes it, reporting a failure
    // that only shows at close. CommitTo does this itself when it was not
    // done before.
    void Complete();

    // Renames the complete file over ATarget in one step, so a reader sees
    // either the old target or the complete new one. A failed rename raises
    // "Cannot write "<ATarget>": <system error text>".
    void CommitTo(const std::filesystem::path& ATarget);

private:
    std::filesystem::path FPath;
    TFile FFile;
    bool FCommitted = false;
};

// A new folder with a unique name in AParent, mode 0700, removed with all it
// holds when it goes out of scope.
class TTempFolder {
public:
    TTempFolder(const std::filesystem::path& AParent, std::string_view APrefix);
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// Makes SIGINT, SIGTERM and SIGHUP remove every live temporary file before the
// process ends, so an interrupted run leaves no partial output behind. SIGBUS
// too: it is how a file that shrinks while it is mapped for reading (a
// container changed by another program during decryption) shows.
void RemoveTempFilesOnInterrupt();

// The folder that receives a file written to APath ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& APath);

// A new file without a name in AFolder, open for reading and writing: it
// vanishes with its last descriptor, however the process ends, so nothing is
// ever left behind. Where the file system cannot create one directly
// (O_TMPFILE), a named file is created and its name removed at once.
// Failures are worded as a produced file's and name AFolder.
TFile CreateUnnamedTempFile(const std::filesystem::path& AFolder = TempFolder());
