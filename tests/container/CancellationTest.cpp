// A run stopped through its cancellation token: at whatever step the stop
// comes, the run fails with "Operation cancelled." and leaves no container,
// no restored file and no temporary file, neither beside the output nor in
// the temporary folder.
#include "platform/Cancellation.h"
#include "container/TTDFManager.h"
#include "platform/Error.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;
using testing::ThrowsMessage;

namespace {

const std::string Password = "cancel me";
constexpr std::size_t InputSize = 6 << 20;

// The stop is requested from the progress report of APhase once AFraction
// of it is done; without a phase, before the run starts.
struct TCancelCase {
    std::string Name;
    bool Decrypting;
    std::optional<TProgressPhase> Phase;
    double Fraction;
};

void PrintTo(const TCancelCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TCancelCase CancelCases[] = {
    {"EncryptBeforeStart", false, std::nullopt, 0},
    {"EncryptHalfwayThroughSegments", false, TProgressPhase::Encrypting, 0.5},
    {"EncryptWhilePackaging", false, TProgressPhase::Packaging, 0.3},
    {"EncryptAtTheLastReport", false, TProgressPhase::Packaging, 1.0},
    {"DecryptBeforeStart", true, std::nullopt, 0},
    {"DecryptHalfwayThroughSegments", true, TProgressPhase::Decrypting, 0.5},
};

class Cancellation : public testing::TestWithParam<TCancelCase> {
protected:
    void SetUp() override {
        // The run's own temporary files go here, so it can be seen empty.
        const char* Previous = std::getenv("TMPDIR");
        FPreviousTmpDir = Previous ? std::optional<std::string>(Previous) : std::nullopt;
        fs::create_directory(Temp);
        ::setenv("TMPDIR", Temp.c_str(), 1);
        fs::create_directory(Work);
        WriteFileBytes(Input, CompressibleBytes(InputSize));
        WriteFileText(Metadata, "label notes");
    }
    void TearDown() override {
        if (FPreviousTmpDir)
            ::setenv("TMPDIR", FPreviousTmpDir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    void Encrypt(const TProgressFunction& AProgress, const TCancellation* ACancel) {
        TTDFManager::EncryptFile(Input.string(), Container.string(), nullptr, nullptr, 65536,
                                 "UNCLASSIFIED", "USA", true, Password, "text/plain", "BEL", "",
                                 Metadata.string(), {}, AProgress, ACancel);
    }

    TTestFolder Folder;
    fs::path Temp = Folder / "tmp";
    fs::path Work = Folder / "work";
    fs::path Input = Work / "input.txt";
    fs::path Metadata = Work / "meta.txt";
    fs::path Container = Work / "input.txt.tdf";
    fs::path Output = Work / "restored.txt";

private:
    std::optional<std::string> FPreviousTmpDir;
};

} // namespace

TEST_P(Cancellation, LeavesNothingBehind) {
    const TCancelCase& Case = GetParam();
    if (Case.Decrypting)
        Encrypt({}, nullptr);
    const std::vector<std::string> Before = NamesIn(Work);

    TCancellation Cancel;
    bool ReportedAfterStop = false;
    const TProgressFunction Progress = [&](TProgressPhase APhase, std::uint64_t ADone,
                                           std::uint64_t ATotal) {
        ReportedAfterStop = ReportedAfterStop || Cancel.Requested();
        if (Case.Phase && APhase == *Case.Phase && ADone >= ATotal * Case.Fraction)
            Cancel.Request();
    };
    if (!Case.Phase)
        Cancel.Request();
    const auto Run = [&] {
        if (Case.Decrypting)
            TTDFManager::DecryptFile(Container.string(), Output.string(), nullptr, Password,
                                     Progress, {}, &Cancel);
        else
            Encrypt(Progress, &Cancel);
    };
    EXPECT_THAT(Run, ThrowsMessage<EVarnelError>("Operation cancelled."));
    EXPECT_TRUE(Cancel.Requested()); // the phase was reached
    EXPECT_FALSE(ReportedAfterStop); // stopped at the first check after the request
    EXPECT_EQ(NamesIn(Work), Before);
    EXPECT_TRUE(fs::is_empty(Temp));
}

INSTANTIATE_TEST_SUITE_P(Table, Cancellation, testing::ValuesIn(CancelCases), CaseName);

TEST_F(Cancellation, ATokenNeverRequestedChangesNothing) {
    TCancellation Cancel;
    Encrypt({}, &Cancel);
    TTDFManager::DecryptFile(Container.string(), Output.string(), nullptr, Password, {}, {},
                             &Cancel);
    EXPECT_EQ(ReadFileBytes(Output), ReadFileBytes(Input));
    EXPECT_TRUE(fs::is_empty(Temp));
}
