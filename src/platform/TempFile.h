#pragma once

#include "platform/TFile.h"

#include <filesystem>
#include <string>
#include <string_view>

// The user's temporary folder.
std::filesystem::path TempFolder();

// A file that exists only for the duration of one operation. It is made
// without a name (O_TMPFILE), so no other program can open, replace or read
// it, and it vanishes with the process however the process ends, SIGKILL
// included. It gets a name only when it is committed over its destination.
//
// Where the file system cannot make unnamed files it is made with a unique
// name "<prefix><process id>-XXXXXX", mode 0600, held locked while it lives
// and removed on destruction and on the signals CleanUpOnInterrupt handles. A
// later run that makes a temporary file in the same folder removes such files
// of its user whose process is gone. Either way the file is written through
// the descriptor that made it, never opened again by name for writing.
class TTempFile {
public:
    // A file to be committed (CommitTo) in AFolder.
    TTempFile(const std::filesystem::path& AFolder, std::string_view APrefix);
    // A scratch file in AFolder that is never committed: unnamed on every file
    // system that lets this process open it again by Path().
    explicit TTempFile(const std::filesystem::path& AFolder);
    // A name reserved in AFolder for a step that is handed Path() and puts
    // its own file there (committing over it): named from the start, as on
    // the fallback path, and removed with whatever holds it.
    struct TReservedName {};
    static constexpr TReservedName ReservedName{};
    TTempFile(const std::filesystem::path& AFolder, std::string_view APrefix, TReservedName);
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    // A path by which this process, and only as long as this object lives,
    // can open the file for reading; for an unnamed file a /proc/self/fd link.
    const std::filesystem::path& Path() const { return FPath; }

    // The file, open for reading and writing, at its start when new. Its
    // failures are worded as a produced file's (WritingWording) and name the
    // folder it was made in, unless it is shown as the file it will become
    // (TFile::ShowAs).
    TFile& File() { return FFile; }

    // Flushes the finished file to disk and closes it, reporting a failure
    // that only shows at close. CommitTo does this itself when it was not
    // done before.
    void Complete();

    // Gives the complete file the name ATarget, which must lie in the folder
    // the file was made in, replacing what had that name in one step, so a
    // reader sees either the old target or the complete new one. A failure
    // raises "Cannot write "<ATarget>": <system error text>".
    void CommitTo(const std::filesystem::path& ATarget);

private:
    enum class TUse { Commit, Scratch, Reserve };
    TTempFile(const std::filesystem::path& AFolder, std::string_view APrefix, TUse AUse);
    void Release();
    int MakeUnnamed() const;
    int MakeNamed();
    void TakeName(std::string AName);
    void DropName();
    void LinkToUniqueName(const std::filesystem::path& ATarget);
    [[noreturn]] void RaiseCommitError(const std::filesystem::path& ATarget, int AError) const;

    std::filesystem::path FFolderPath;
    std::string FPrefix;
    TUse FUse = TUse::Commit;
    int FFolder = -1;  // the folder, held open: names are made and changed relative to it
    int FHold = -1;    // the file, held open (and locked) from creation to destruction
    std::string FName; // while the file has a name in the folder
    int FTicket = -1;  // the name's entry for interrupt clean-up
    std::filesystem::path FPath;
    TFile FFile;
    bool FCommitted = false;
};

// For tests: behave as on a file system that cannot make unnamed files.
void UseNamedTempFilesOnly(bool ANamedOnly);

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

// The folder that receives a file written to APath ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& APath);

// A new file without a name in AFolder, open for reading and writing: it
// vanishes with its last descriptor, however the process ends, so nothing is
// ever left behind. Where the file system cannot create one directly
// (O_TMPFILE), a named file is created and its name removed at once.
// Failures are worded as a produced file's and name AFolder.
TFile CreateUnnamedTempFile(const std::filesystem::path& AFolder = TempFolder());
