#include "platform/Interrupts.h"
#include "platform/TFile.h"
#include "platform/TempFile.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TBytes Viewed(const TFile& AFile, std::uint64_t AOffset, std::size_t ALength, bool& AFound) {
    TBytes Seen;
    AFound = AFile.ViewAt(AOffset, ALength, [&](std::span<const std::uint8_t> ABytes) {
        Seen.assign(ABytes.begin(), ABytes.end());
    });
    return Seen;
}

} // namespace

// A stretch of a file (a stored archive entry) is viewed as if it were the
// whole file: offsets are relative to it and nothing outside it shows.
TEST(MappedRead, ViewsExactlyTheBytesOfTheStretch) {
    TTestFolder Folder;
    const TBytes Content = PseudoRandomBytes(3 * 4096 + 123);
    WriteFileBytes(Folder / "file", Content);
    struct TCase {
        std::uint64_t Start, Length, Offset, Size;
        bool Found;
    };
    const TCase Cases[] = {
        {0, UINT64_MAX, 0, Content.size(), true},         // whole file
        {100, 5000, 0, 5000, true},                       // unaligned start inside a page
        {4096, 8192, 8000, 192, true},                    // up to the stretch's end exactly
        {4096, 8192, 8000, 193, false},                   // one byte past it
        {4096, 8192, 8192, 0, true},                      // nothing, at the end
        {10000, 100000, 0, Content.size() - 10000, true}, // the file ends before the stretch
        {10000, 100000, 0, Content.size() - 9999, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Start) + "+" + std::to_string(C.Offset));
        TFile File = TFile::OpenToRead(Folder / "file");
        File.LimitTo(C.Start, C.Length);
        bool Found = false;
        TBytes Seen = Viewed(File, C.Offset, C.Size, Found);
        EXPECT_EQ(Found, C.Found);
        if (C.Found) {
            const auto First = Content.begin() + static_cast<std::ptrdiff_t>(C.Start + C.Offset);
            EXPECT_EQ(Seen, TBytes(First, First + static_cast<std::ptrdiff_t>(C.Size)));
        }
    }
}

// Another program may shorten a container while it is being decrypted; the
// mapped pages then fault. The run must end like an interrupted one: no
// temporary file left behind.
TEST(MappedReadDeathTest, AFileShortenedWhileMappedEndsTheRunWithoutTemporaryFiles) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TTestFolder Folder;
    const fs::path Input = Folder / "container.tdf";
    WriteFileBytes(Input, PseudoRandomBytes(64 * 1024));
    EXPECT_EXIT(
        {
            CleanUpOnInterrupt();
            TTempFile Restored(Folder.Path(), ".varnel-part-");
            TFile File = TFile::OpenToRead(Input);
            const bool Viewed =
                File.ViewAt(0, 64 * 1024, [&](std::span<const std::uint8_t> ABytes) {
                    if (::truncate(Input.c_str(), 0) != 0)
                        std::exit(1);
                    volatile std::uint8_t Last = ABytes.back();
                    (void)Last;
                });
            std::exit(Viewed ? 2 : 3);
        },
        ::testing::ExitedWithCode(128 + SIGBUS), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 1);
}
