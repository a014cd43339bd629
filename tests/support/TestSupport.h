#pragma once

// What most suites need: the message of a refusal, reproducible input bytes,
// the committed fixture files, and a private folder with the files of one
// round trip.

#include "platform/Bytes.h"
#include "platform/Error.h"
#include "support/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

// Asserting on a refusal: EXPECT_THAT(Action, ThrowsMessage<EVarnelError>(Text or matcher)).
using ::testing::ThrowsMessage;

// The message of the EVarnelError AAction raises, or "" when it raises none;
// for tests that need the text itself (cases where "" means accepted, or
// messages only partly known in advance).
template <typename TAction> std::string ThrownMessage(TAction&& AAction) {
    try {
        AAction();
    } catch (const EVarnelError& E) {
        return E.what();
    }
    return "";
}

// The test name of a table case: its Name member, or else what its PrintTo
// writes. Each case type also needs a PrintTo that writes that name, because
// test lists (and so CTest) show the printed parameter next to the name;
// without one they show the case's raw bytes, pointers included.
//   void PrintTo(const TMyCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
//   INSTANTIATE_TEST_SUITE_P(Table, MySuite, testing::ValuesIn(MyCases), CaseName);
inline constexpr auto CaseName = [](const auto& AInfo) -> std::string {
    if constexpr (requires { AInfo.param.Name; })
        return AInfo.param.Name;
    else
        return ::testing::PrintToString(AInfo.param);
};

// 0, 1, 2 ... 255, 0, 1 ...: every byte value, for known-answer inputs.
TBytes CountingBytes(std::size_t ASize);

// Bytes that do not compress, the same for the same seed on every run.
TBytes PseudoRandomBytes(std::size_t ASize, unsigned ASeed = 1);

// Text-like bytes (words from a small vocabulary) that compress well but not trivially.
TBytes CompressibleBytes(std::size_t ASize);

// The committed fixture files (tests/fixtures), wherever the tests run from.
std::filesystem::path TestFixtureFolder();

// A private folder with the files of one round trip: the plain input, the
// container made from it ("<input>.tdf") and the restored output
// ("restored-<input>"). Only the folder exists at first.
class TContainerFilesTest : public ::testing::Test {
protected:
    explicit TContainerFilesTest(const std::string& AInputName);

    TTestFolder Folder;
    std::filesystem::path Input;
    std::filesystem::path Container;
    std::filesystem::path Output;
};
