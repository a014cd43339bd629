/*
 * Makes temporary files in the folder of their destination, or in a given folder, and commits them
 * by renaming them over the destination. Unnamed O_TMPFILE files, reached through /proc, come
 * first. Where those fail, named ".varnel-<pid>-XXXXXX" files are used, registered through
 * RememberNamedTempFile and removed again on release. Each file is flock'ed while held, and each
 * creation sweeps the folder for such files whose process is gone and whose lock is free. CommitTo
 * links an unnamed file to a unique name, renames it over the target, checks the target is the
 * same inode and syncs the folder. TTempFolder and CreateUnnamedTempFile serve scratch needs.
 */
#include "platform/TempFile.h"

#include "platform/Error.h"
#include "platform/Interrupts.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Set by UseNamedTempFilesOnly; atomic, so any thread may read it.
std::atomic<bool> NamedOnly{false};

constexpr std::string_view OwnPrefix = ".varnel-";
// Begins with OwnPrefix, so the sweep finds scratch files too.
constexpr std::string_view ScratchPrefix = ".varnel-scratch-";
constexpr std::size_t UniqueLength = 6;

[[noreturn]] void RaiseCreateError(const fs::path& AFolder, int AError = errno) {
    throw EVarnelError("Cannot create a temporary file in \"" + AFolder.string() +
                       "\": " + std::strerror(AError));
}

std::string UniqueSuffix() {
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char Random[UniqueLength];
    // Flags 0 reads the system's generator; a short or failed read raises rather than giving a
    // guessable name.
    if (::getrandom(Random, sizeof Random, 0) != static_cast<ssize_t>(sizeof Random))
        throw EVarnelError("Random number generation failed.");
    std::string Suffix;
    for (unsigned char R : Random)
        Suffix += Alphabet[R % (sizeof Alphabet - 1)];
    return Suffix;
}

// "<prefix><pid>-" before the unique part: whose file it is stays readable in
// the name, for the clean-up of later runs.
std::string NameStem(std::string_view APrefix) {
    // E.g. pid 4321 with OwnPrefix gives ".varnel-4321-", to which the six-character suffix is
    // added.
    return std::string(APrefix) + std::to_string(::getpid()) + "-";
}

// The process id in a name made by NameStem, or 0 when it is not such a name.
pid_t CreatorOf(std::string_view AName) {
    // E.g. ".varnel-4321-Ab3xYz" becomes stem ".varnel-4321" once the suffix and dash go. Four
    // trailing digits preceded by '-' give 4321. A scratch name parses the same way.
    if (!AName.starts_with(OwnPrefix) || AName.size() < OwnPrefix.size() + UniqueLength + 3)
        return 0;
    std::string_view Stem = AName.substr(0, AName.size() - UniqueLength);
    if (!Stem.ends_with('-'))
        return 0;
    Stem.remove_suffix(1);
    std::size_t Digits = 0;
    while (Digits < Stem.size() &&
           std::isdigit(static_cast<unsigned char>(Stem[Stem.size() - 1 - Digits])))
        ++Digits;
    // At most nine digits, so stol cannot leave pid_t's range.
    if (Digits == 0 || Digits > 9 || Stem[Stem.size() - 1 - Digits] != '-')
        return 0;
    return static_cast<pid_t>(std::stol(std::string(Stem.substr(Stem.size() - Digits))));
}

bool ProcessIsGone(pid_t APid) {
    // Signal 0 only probes for the process. EPERM, a live process of another user, counts as not
    // gone.
    return ::kill(APid, 0) != 0 && errno == ESRCH;
}

// Removes AName from the folder if it is a file this user's run left behind:
// its process is gone and nothing holds its lock (which a live process in
// another process-id namespace would).
void RemoveIfStale(int AFolder, const char* AName, uid_t AOwner) {
    const pid_t Creator = CreatorOf(AName);
    // This run's own files are never touched.
    if (Creator <= 0 || Creator == ::getpid() || !ProcessIsGone(Creator))
        return;
    struct stat Named {};
    // Does not follow links: only regular files owned by this user qualify.
    if (::fstatat(AFolder, AName, &Named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(Named.st_mode) ||
        Named.st_uid != AOwner)
        return;
    const int Handle =
        ::openat(AFolder, AName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Handle < 0)
        return;
    struct stat Opened {};
    // Checks that the opened file is the one examined, so a name swapped in between is left alone.
    const bool Same = ::fstat(Handle, &Opened) == 0 && Opened.st_dev == Named.st_dev &&
                      Opened.st_ino == Named.st_ino;
    // Only EWOULDBLOCK, a lock held elsewhere, keeps the file. Any lock taken here ends with the
    // close below.
    const bool Unlocked = ::flock(Handle, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    if (Same && Unlocked)
        ::unlinkat(AFolder, AName, 0);
    ::close(Handle);
}

// Runs whenever a temporary file is made: a readdir of the destination
// folder, cheap beside writing the file.
void RemoveStaleFiles(int AFolder) {
    // A new descriptor for fdopendir, which takes it over: closedir closes it, and FFolder stays
    // open.
    const int Listing = ::openat(AFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Listing < 0)
        return;
    DIR* Entries = ::fdopendir(Listing);
    if (!Entries) {
        ::close(Listing);
        return;
    }
    const uid_t Owner = ::geteuid();
    while (const dirent* Entry = ::readdir(Entries))
        if (std::string_view(Entry->d_name).starts_with(OwnPrefix))
            RemoveIfStale(AFolder, Entry->d_name, Owner);
    ::closedir(Entries);
}

// An unnamed file can be opened again, and linked into a folder, only
// through /proc.
bool ProcMounted() {
    // Looked up once per process.
    static const bool Mounted = ::access("/proc/self/fd", X_OK) == 0;
    return Mounted;
}

fs::path ProcPathOf(int AHandle) {
    return "/proc/self/fd/" + std::to_string(AHandle);
}

bool SameFolder(int AFolder, const fs::path& APath) {
    struct stat Held {
    }, Named{};
    // Compares device and inode, so different spellings of the same folder match.
    return ::fstat(AFolder, &Held) == 0 && ::stat(APath.c_str(), &Named) == 0 &&
           Held.st_dev == Named.st_dev && Held.st_ino == Named.st_ino;
}

// Syncs the folder so a rename into it lasts a crash.
void FsyncFolder(int AFolder) {
    const int Handle = ::openat(AFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Handle < 0)
        return;
    ::fsync(Handle);
    ::close(Handle);
}

// A new file "<prefix><pid>-XXXXXX" in AFolder, mode 0600; its name goes to
// AName.
int CreateNamed(int AFolder, const fs::path& AFolderPath, std::string_view APrefix,
                std::string& AName) {
    // O_EXCL makes a taken name fail with EEXIST and a new suffix is drawn. Any other error raises
    // at once, and 100 collisions raise EEXIST.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        AName = NameStem(APrefix) + UniqueSuffix();
        const int Handle = ::openat(AFolder, AName.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Handle >= 0)
            return Handle;
        if (errno != EEXIST)
            RaiseCreateError(AFolderPath);
    }
    RaiseCreateError(AFolderPath, EEXIST);
}

fs::path CreateUniqueFolder(const fs::path& AFolder, std::string_view APrefix) {
    // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700.
    std::string Name = (AFolder / (std::string(APrefix) + "XXXXXX")).string();
    if (::mkdtemp(Name.data()) == nullptr)
        throw EVarnelError("Cannot create a temporary folder in \"" + AFolder.string() +
                           "\": " + std::strerror(errno));
    return Name;
}

} // namespace

void UseNamedTempFilesOnly(bool ANamedOnly) {
    NamedOnly = ANamedOnly;
}

fs::path TempFolder() {
    std::error_code Ec;
    fs::path P = fs::temp_directory_path(Ec);
    return Ec ? fs::path("/tmp") : P;
}

fs::path FolderOf(const fs::path& APath) {
    fs::path Parent = APath.parent_path();
    // E.g. "out.bin" gives ".", so a bare file name means the working folder.
    return Parent.empty() ? fs::path(".") : Parent;
}

TTempFile::TTempFile(const fs::path& AFolder, std::string_view APrefix)
    : TTempFile(AFolder, APrefix, TUse::Commit) {}

TTempFile::TTempFile(const fs::path& AFolder) : TTempFile(AFolder, ScratchPrefix, TUse::Scratch) {}

TTempFile::TTempFile(const fs::path& AFolder, std::string_view APrefix, TReservedName)
    : TTempFile(AFolder, APrefix, TUse::Reserve) {}

TTempFile::TTempFile(const fs::path& AFolder, std::string_view APrefix, TUse AUse)
    : FFolderPath(AFolder), FPrefix(APrefix), FUse(AUse) {
    // Later creates, links and renames all go through this descriptor, so they stay in this folder
    // even if its path is renamed.
    FFolder = ::open(AFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0)
        RaiseCreateError(AFolder);
    try {
        RemoveStaleFiles(FFolder);
        // A reserved name is always a named file; the other uses try an unnamed one first, -1
        // meaning fall back.
        FHold = FUse == TUse::Reserve ? -1 : MakeUnnamed();
        if (FHold < 0)
            FHold = MakeNamed();
        // Marks the file as in use for the clean-up of other runs.
        (void)::flock(FHold, LOCK_EX | LOCK_NB);
        // A scratch file needs no name once it can be reached through /proc.
        if (FUse == TUse::Scratch && !FName.empty() && ProcMounted())
            DropName();
        // An unnamed file is reached as /proc/self/fd/N.
        FPath = FName.empty() ? ProcPathOf(FHold) : FFolderPath / FName;
        // The TFile gets its own duplicate, so Complete can close it while FHold stays open for
        // the link and the inode check in CommitTo.
        const int Writer = ::fcntl(FHold, F_DUPFD_CLOEXEC, 0);
        if (Writer < 0)
            RaiseCreateError(AFolder);
        // Failures of the writer name the folder, not the temporary file.
        FFile = TFile::Adopt(Writer, FFolderPath);
    } catch (...) {
        // The destructor does not run when a constructor throws, so whatever was made so far is
        // undone here.
        Release();
        throw;
    }
}

TTempFile::~TTempFile() {
    Release();
}

void TTempFile::Release() {
    // The writer closes first, then the name goes. After a commit FName is empty, so the committed
    // file keeps its name.
    FFile = TFile();
    if (!FName.empty())
        DropName();
    if (FHold >= 0)
        ::close(std::exchange(FHold, -1));
    ::close(std::exchange(FFolder, -1));
}

int TTempFile::MakeUnnamed() const {
    if (!ProcMounted() || NamedOnly.load())
        return -1;
    // O_TMPFILE makes a file with no name, which vanishes when its last descriptor closes.
    const int Handle = ::openat(FFolder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Handle >= 0)
        return Handle;
    // Refusals of the file system (or of an old kernel) rather than of the
    // user's rights: the named way may still work.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        RaiseCreateError(FFolderPath);
    return -1;
}

int TTempFile::MakeNamed() {
    std::string Name;
    const int Handle = CreateNamed(FFolder, FFolderPath, FPrefix, Name);
    TakeName(std::move(Name));
    return Handle;
}

void TTempFile::TakeName(std::string AName) {
    FName = std::move(AName);
    // The ticket is kept for ForgetNamedTempFile once the name is removed or taken over.
    FTicket = RememberNamedTempFile(FFolder, FName);
}

void TTempFile::DropName() {
    ::unlinkat(FFolder, FName.c_str(), 0);
    ForgetNamedTempFile(std::exchange(FTicket, -1));
    FName.clear();
}

void TTempFile::Complete() {
    // Synced before closing so the data is on disk before the rename; Close reports errors that
    // show only then.
    FFile.SyncToDisk();
    FFile.Close();
}

void TTempFile::RaiseCommitError(const fs::path& ATarget, int AError) const {
    throw EVarnelError("Cannot write \"" + ATarget.string() + "\": " + std::strerror(AError));
}

// A unique name for the unnamed file, from which it is renamed over the
// destination: linking straight to the destination cannot replace a file.
void TTempFile::LinkToUniqueName(const fs::path& ATarget) {
    const std::string Source = ProcPathOf(FHold).string();
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        std::string Name = NameStem(FPrefix) + UniqueSuffix();
        // AT_SYMLINK_FOLLOW makes linkat link the open file behind the /proc entry, not the entry
        // itself.
        if (::linkat(AT_FDCWD, Source.c_str(), FFolder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            TakeName(std::move(Name));
            return;
        }
        if (errno != EEXIST)
            RaiseCommitError(ATarget, errno);
    }
    RaiseCommitError(ATarget, EEXIST);
}

void TTempFile::CommitTo(const fs::path& ATarget) {
    // Scratch and reserved files, a second commit, and a target in another folder are all refused,
    // since the rename below happens within FFolder.
    if (FUse != TUse::Commit || FCommitted || !SameFolder(FFolder, FolderOf(ATarget)))
        throw std::logic_error("a temporary file is committed once, in its own folder");
    // Skipped when the caller already completed the file.
    if (FFile.IsOpen())
        Complete();
    if (FName.empty())
        LinkToUniqueName(ATarget);
    const std::string TargetName = ATarget.filename().string();
    // renameat replaces an existing target in one step. On failure the temporary name is removed
    // and the error names the target.
    if (::renameat(FFolder, FName.c_str(), FFolder, TargetName.c_str()) != 0) {
        const int Error = errno;
        DropName();
        RaiseCommitError(ATarget, Error);
    }
    // The name now belongs to the target; clearing it keeps Release from unlinking the committed
    // file.
    ForgetNamedTempFile(std::exchange(FTicket, -1));
    FName.clear();
    FCommitted = true;
    // Whoever may write the folder may swap names in it; the destination must
    // be the file written here.
    struct stat Written {
    }, Named{};
    // Compares the held descriptor's inode with what the target name points to now.
    if (::fstat(FHold, &Written) != 0 ||
        ::fstatat(FFolder, TargetName.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 ||
        Written.st_dev != Named.st_dev || Written.st_ino != Named.st_ino)
        throw EVarnelError("Cannot write \"" + ATarget.string() +
                           "\": another program replaced it while it was being written.");
    FsyncFolder(FFolder);
}

TTempFolder::TTempFolder(const fs::path& AParent, std::string_view APrefix)
    : FPath(CreateUniqueFolder(AParent, APrefix)) {}

TTempFolder::~TTempFolder() {
    std::error_code Ec;
    // The error_code form keeps the destructor from throwing; a failed removal is ignored.
    fs::remove_all(FPath, Ec);
}

TFile CreateUnnamedTempFile(const fs::path& AFolder) {
    const int Folder = ::open(AFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0)
        RaiseCreateError(AFolder);
    // O_EXCL with O_TMPFILE keeps the file from ever being linked into a folder.
    int Handle = NamedOnly.load()
                     ? -1
                     : ::openat(Folder, ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // Saved at once, before close and other calls can change errno.
    const int Error = errno;
    if (Handle < 0 &&
        (NamedOnly.load() || Error == EOPNOTSUPP || Error == EISDIR || Error == EINVAL)) {
        try {
            std::string Name;
            // The named file is unlinked at once and stays reachable only through its handle. If
            // the process dies before that, the scratch name lets later sweeps remove it.
            Handle = CreateNamed(Folder, AFolder, ScratchPrefix, Name);
            ::unlinkat(Folder, Name.c_str(), 0);
        } catch (...) {
            ::close(Folder);
            throw;
        }
    }
    ::close(Folder);
    // Other openat failures, such as missing rights, raise with the saved error.
    if (Handle < 0)
        RaiseCreateError(AFolder, Error);
    return TFile::Adopt(Handle, AFolder);
}
