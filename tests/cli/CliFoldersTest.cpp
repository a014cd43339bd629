// The default trust folder of the built, a read-only and an installed
// `varnel`, as each command's --help names it.
#include "cli/CommandTable.h"
#include "support/ProcessRunner.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The commands whose usage text lists --trust-dir.
std::vector<std::string> CommandsWithTrustFolder() {
    std::vector<std::string> Names;
    for (const auto& Command : CommandTable())
        for (const auto& Section : Command.Sections)
            for (const auto& Entry : Section.Options)
                if (Entry.Option == &SharedOptions::TrustDir)
                    Names.emplace_back(Command.Name);
    return Names;
}

// The varnel binary copied to AFolder.
fs::path CopyOfVarnel(const fs::path& AFolder) {
    // create_directories leaves an existing folder alone, but copy_file with default options fails
    // if the target file already exists, so each folder gets at most one copy.
    fs::create_directories(AFolder);
    const fs::path Copy = AFolder / "varnel";
    fs::copy_file(VarnelBinary(), Copy);
    return Copy;
}

// APrefix.front() is the program that is run and the rest of APrefix are its first arguments. A
// prefix such as env VAR=value program can therefore run varnel with a changed environment; each
// command's name and --help are appended after it.
void ExpectHelpNames(const std::vector<std::string>& APrefix, const fs::path& AFolder) {
    // Guards against a vacuous pass: with no command listing --trust-dir, the loop below would
    // check nothing.
    ASSERT_FALSE(CommandsWithTrustFolder().empty());
    for (const std::string& Command : CommandsWithTrustFolder()) {
        std::vector<std::string> Args(APrefix.begin() + 1, APrefix.end());
        Args.insert(Args.end(), {Command, "--help"});
        const TProcessResult R = RunProcess(APrefix.front(), Args);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        // The exact default path must appear in the help, so the expected folder must be spelled
        // the same way the program builds it.
        EXPECT_NE(R.Out.find("local trust folder (default: " + AFolder.string() + ")"),
                  std::string::npos)
            << Command << ":\n"
            << R.Out;
    }
}

} // namespace

TEST(CliFolders, BuiltProgramUsesTheFolderBesideIt) {
    // A program run where it was built names the Certificates folder beside its own binary.
    ExpectHelpNames({VarnelBinary()}, fs::path(VarnelBinary()).parent_path() / "Certificates");
}

TEST(CliFolders, InstalledProgramUsesTheUserDataFolder) {
    TTestFolder Prefix;
    const fs::path Program = CopyOfVarnel(Prefix / "bin");
    // The copy sits in bin/ of a prefix that also has share/varnel/Docs, laid out like an
    // installed tree.
    fs::create_directories(Prefix / "share" / "varnel" / "Docs");
    const fs::path Xdg = Prefix / "xdg";
    ExpectHelpNames({"/usr/bin/env", "XDG_DATA_HOME=" + Xdg.string(), Program.string()},
                    Xdg / "varnel" / "Certificates");
    // env -u removes XDG_DATA_HOME, so the expected default falls back to
    // HOME/.local/share/varnel/Certificates.
    ExpectHelpNames({"/usr/bin/env", "-u", "XDG_DATA_HOME", "HOME=" + (Prefix / "home").string(),
                     Program.string()},
                    Prefix / "home" / ".local" / "share" / "varnel" / "Certificates");
}

TEST(CliFolders, ReadOnlyCopyUsesTheUserDataFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "drops privileges with setpriv, which needs root";
    // Root may write anywhere, so the program runs as "nobody" here.
    TTestFolder Folder;
    const fs::path Program = CopyOfVarnel(Folder / "ro");
    // Opens the test folder to every user so that the unprivileged uid 65534 can enter it.
    fs::permissions(Folder.Path(), fs::perms::all, fs::perm_options::add);
    // ro becomes rwxr-xr-x: root may still write there, but uid 65534 can only read and enter it,
    // so the folder beside the copy is not writable for the program.
    fs::permissions(Folder / "ro", fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const fs::path Xdg = Folder / "xdg";
    // env sets XDG_DATA_HOME and then runs setpriv. setpriv switches the real and effective uid
    // and gid to 65534 and clears the supplementary groups before running the copy.
    ExpectHelpNames({"/usr/bin/env", "XDG_DATA_HOME=" + Xdg.string(), "setpriv", "--reuid=65534",
                     "--regid=65534", "--clear-groups", Program.string()},
                    Xdg / "varnel" / "Certificates");
}
