/*
 * Runs RunContainerSelfTest with a logger that collects its lines, while TMPDIR points at a
 * private TTestFolder so leftovers can be seen. SetUp redirects TMPDIR and TearDown restores it.
 * Each test compares the lines after the first eleven known-answer lines with the shared passing
 * list, or with a changed copy of it when a substitute decrypt function makes the container stage
 * fail in a known way. Every test ends by checking that the temporary folder is empty.
 */
#include "container/ContainerSelfTest.h"

#include "container/TTDFManager.h"
#include "platform/Error.h"
#include "support/SelfTestLines.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Points the temporary folder at a private one for the duration of a test,
// so the test can see what the self-test leaves behind.
class SelfTest : public ::testing::Test {
protected:
    TTestFolder Temp;
    // A missing TMPDIR is saved as an empty string, so TearDown unsets the variable in that case.
    // A TMPDIR that was set but empty is also unset on restore.
    std::string SavedTmpDir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    std::vector<std::string> Lines;
    TLogLineProc Log = [this](const std::string& ALine) { Lines.push_back(ALine); };

    void SetUp() override { ::setenv("TMPDIR", Temp.Path().c_str(), 1); }
    void TearDown() override {
        if (SavedTmpDir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", SavedTmpDir.c_str(), 1);
    }

    bool TempFolderIsEmpty() const { return fs::is_empty(Temp.Path()); }

    // The lines after the eleven known-answer lines.
    std::vector<std::string> ContainerLines() const {
        // std::min keeps the start at or before end(), so a log of fewer than eleven lines yields
        // an empty list instead of an iterator past the end.
        return std::vector<std::string>(Lines.begin() + std::min<std::size_t>(11, Lines.size()),
                                        Lines.end());
    }
};

const std::vector<std::string>& PassingContainerLines = PassingContainerSelfTestLines();

} // namespace

TEST_F(SelfTest, CorrectSystemLogsTwentyLinesAndCleansUp) {
    EXPECT_TRUE(RunContainerSelfTest(Log));
    ASSERT_EQ(Lines.size(), 20u);
    EXPECT_EQ(Lines[0], "AES-256-GCM known-answer: input key=" + std::string(64, '0'));
    EXPECT_EQ(Lines[10], "AES-256-GCM known-answer: decrypt vector ok");
    EXPECT_EQ(ContainerLines(), PassingContainerLines);
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(SelfTest, DecryptionThatIgnoresTheManifestHmacIsCaught) {
    // This wrapper swallows only the HMAC failure and rethrows every other error, so the tamper
    // step sees a decrypt that seems to succeed.
    auto IgnoresHmac = [](const std::string& AIn, const std::string& AOut, const TOpenSSLCert* AKey,
                          const std::string& APassword) {
        try {
            TTDFManager::DecryptFile(AIn, AOut, AKey, APassword);
        } catch (const EVarnelError& E) {
            if (std::string(E.what()) != "Root integrity HMAC validation failed.")
                throw;
        }
    };
    EXPECT_FALSE(RunContainerSelfTest(Log, IgnoresHmac));
    std::vector<std::string> Expected = PassingContainerLines;
    // Only entries 5 (the tamper check) and 8 (the password summary) change; the self-test keeps
    // running after that failed check.
    Expected[5] = "Manifest tamper detection: failed - decrypt unexpectedly succeeded";
    Expected[8] = "Password container self-test completed: failed";
    EXPECT_EQ(ContainerLines(), Expected);
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(SelfTest, AFailingRoundTripAbortsAndStillCleansUp) {
    // Broken throws on every call, so the run stops after the first three container lines and logs
    // the abort with the thrown message. The temporary folder must still be empty afterwards.
    auto Broken = [](const std::string&, const std::string&, const TOpenSSLCert*,
                     const std::string&) { throw EVarnelError("Disk quota exceeded."); };
    EXPECT_FALSE(RunContainerSelfTest(Log, Broken));
    const std::vector<std::string> Expected = {
        PassingContainerLines[0], PassingContainerLines[1], PassingContainerLines[2],
        "Password container self-test aborted: Disk quota exceeded."};
    EXPECT_EQ(ContainerLines(), Expected);
    EXPECT_TRUE(TempFolderIsEmpty());
}
