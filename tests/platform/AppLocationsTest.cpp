// Where "Data", "Certificates" and "Docs" live: beside the program, or, for an
// installed or read-only program, in the user's data folder and the
// install's share folder.
#include "platform/AppLocations.h"
#include "platform/ProgramFolder.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for one test, then restores it.
class TEnvSetting {
public:
    // Remembers the current value, or nullopt when the variable is unset, so the destructor can
    // put back exactly the earlier state.
    TEnvSetting(const char* AName, const std::optional<std::string>& AValue) : FName(AName) {
        if (const char* Old = std::getenv(AName))
            FOld = Old;
        Apply(AValue);
    }
    ~TEnvSetting() { Apply(FOld); }

private:
    // The overwrite flag 1 replaces any existing value; nullopt removes the variable instead of
    // setting it to an empty string.
    void Apply(const std::optional<std::string>& AValue) {
        if (AValue)
            ::setenv(FName, AValue->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* FName;
    std::optional<std::string> FOld;
};

// The program folder pointed at AFolder for one test.
class TProgramFolderSetting {
public:
    explicit TProgramFolderSetting(const fs::path& AFolder) { SetProgramFolderForTesting(AFolder); }
    ~TProgramFolderSetting() { SetProgramFolderForTesting({}); }
};

// Installed decides whether InstalledDocs is filled in; Writable sets ProgramFolderWritable.
struct TPlaceCase {
    const char* Name;
    bool Installed;
    bool Writable;
    TAppFolder Folder;
    const char* Expected;
};

} // namespace

class AppFolderPlaces : public testing::TestWithParam<TPlaceCase> {};

// The facts are built by hand, so AppFolderPath is tested without touching the disk or the
// environment.
TEST_P(AppFolderPlaces, FollowInstallAndWritability) {
    const TPlaceCase& Case = GetParam();
    TFolderFacts Facts;
    Facts.ProgramFolder = "/opt/prog/bin";
    // An empty InstalledDocs path is what marks the program as not installed.
    Facts.InstalledDocs = Case.Installed ? fs::path("/opt/prog/share/varnel/Docs") : fs::path();
    Facts.ProgramFolderWritable = Case.Writable;
    Facts.UserDataHome = "/home/u/.local/share";
    EXPECT_EQ(AppFolderPath(Case.Folder, Facts), fs::path(Case.Expected));
}

// Data and Certificates go to the user data home's varnel folder when the program is installed or
// its folder is read-only. Docs go to the install's share folder when installed, and otherwise
// stay beside the program, even when read-only.
INSTANTIATE_TEST_SUITE_P(
    Table, AppFolderPlaces,
    testing::Values(
        TPlaceCase{"BuildTreeData", false, true, TAppFolder::Data, "/opt/prog/bin/Data"},
        TPlaceCase{"BuildTreeCertificates", false, true, TAppFolder::Certificates,
                   "/opt/prog/bin/Certificates"},
        TPlaceCase{"BuildTreeDocs", false, true, TAppFolder::Docs, "/opt/prog/bin/Docs"},
        TPlaceCase{"InstalledData", true, false, TAppFolder::Data,
                   "/home/u/.local/share/varnel/Data"},
        TPlaceCase{"InstalledCertificates", true, false, TAppFolder::Certificates,
                   "/home/u/.local/share/varnel/Certificates"},
        TPlaceCase{"InstalledDocs", true, false, TAppFolder::Docs, "/opt/prog/share/varnel/Docs"},
        // An install in a folder the user owns is still an install.
        TPlaceCase{"WritableInstallData", true, true, TAppFolder::Data,
                   "/home/u/.local/share/varnel/Data"},
        // A read-only copy that is no install keeps its documents beside it.
        TPlaceCase{"ReadOnlyCopyCertificates", false, false, TAppFolder::Certificates,
                   "/home/u/.local/share/varnel/Certificates"},
        TPlaceCase{"ReadOnlyCopyDocs", false, false, TAppFolder::Docs, "/opt/prog/bin/Docs"}),
    [](const testing::TestParamInfo<TPlaceCase>& AInfo) { return std::string(AInfo.param.Name); });

// Before share/varnel/Docs exists, everything sits beside bin. Creating that folder makes
// CurrentFolderFacts report an install, which moves Certificates and Data under XDG_DATA_HOME and
// Docs into the share folder.
TEST(AppLocations, AnInstallIsRecognisedByItsShareFolder) {
    TTestFolder Prefix;
    fs::create_directories(Prefix / "bin");
    const TProgramFolderSetting Program(Prefix / "bin");
    // Pointing XDG_DATA_HOME into the test folder keeps the result independent of the real user's
    // home.
    const TEnvSetting Xdg("XDG_DATA_HOME", (Prefix / "xdg").string());

    EXPECT_EQ(AppFolderPath(TAppFolder::Certificates), Prefix / "bin" / "Certificates");
    EXPECT_EQ(AppFolderPath(TAppFolder::Docs), Prefix / "bin" / "Docs");

    fs::create_directories(Prefix / "share" / "varnel" / "Docs");
    EXPECT_EQ(CurrentFolderFacts().InstalledDocs, Prefix / "share" / "varnel" / "Docs");
    EXPECT_EQ(AppFolderPath(TAppFolder::Certificates), Prefix / "xdg" / "varnel" / "Certificates");
    EXPECT_EQ(AppFolderPath(TAppFolder::Data), Prefix / "xdg" / "varnel" / "Data");
    EXPECT_EQ(AppFolderPath(TAppFolder::Docs), Prefix / "share" / "varnel" / "Docs");
    // Only a path is answered; nothing is created.
    EXPECT_FALSE(fs::exists(Prefix / "xdg"));
}

struct TDataHomeCase {
    const char* Name;
    std::optional<std::string> XdgDataHome;
    std::optional<std::string> Home;
    const char* Expected;
};

class UserDataHomes : public testing::TestWithParam<TDataHomeCase> {};

// HOME is set alongside, since it is the fallback when XDG_DATA_HOME gives no usable folder.
TEST_P(UserDataHomes, FollowTheXdgRule) {
    const TDataHomeCase& Case = GetParam();
    const TEnvSetting Xdg("XDG_DATA_HOME", Case.XdgDataHome);
    const TEnvSetting Home("HOME", Case.Home);
    EXPECT_EQ(UserDataHome(), fs::path(Case.Expected));
}

// Unset, empty and relative values all fall back to HOME with /.local/share appended, for example
// /home/u/.local/share.
INSTANTIATE_TEST_SUITE_P(
    Table, UserDataHomes,
    testing::Values(TDataHomeCase{"XdgSet", "/data/xdg", "/home/u", "/data/xdg"},
                    TDataHomeCase{"XdgUnset", std::nullopt, "/home/u", "/home/u/.local/share"},
                    TDataHomeCase{"XdgEmpty", "", "/home/u", "/home/u/.local/share"},
                    // A relative value is no valid XDG folder and is ignored.
                    TDataHomeCase{"XdgRelative", "relative/xdg", "/home/u",
                                  "/home/u/.local/share"}),
    [](const testing::TestParamInfo<TDataHomeCase>& AInfo) {
        // The case name becomes the test-name suffix, so it must stay a valid gtest identifier.
        return std::string(AInfo.param.Name);
    });
