/*
 * Tests TFile and TTempFile. Covered are error wording, writes at the current position and at an
 * offset, reads inside a window set by LimitTo, and a temporary file's behaviour when its name is
 * taken over or it is completed before commit. Each expected message joins a phrase from the
 * TFileWording the file was opened with, the shown name and the system's error text.
 */
#include "platform/TFile.h"
#include "platform/Error.h"
#include "platform/TempFile.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Size() is the length of the window after LimitTo, so the buffer is sized to that window and
// ReadExactly fills it completely.
TBytes ReadWhole(TFile& AFile) {
    TBytes Bytes(static_cast<std::size_t>(AFile.Size()));
    AFile.ReadExactly(Bytes);
    return Bytes;
}

} // namespace

// Each failure starts with the words its file was opened with, names the file
// the user knows and ends with the system's reason.
TEST(File, FailuresAreWordedForTheFileAndNameIt) {
    TTestFolder Folder;
    const fs::path Missing = Folder / "missing.bin";
    const fs::path Short = Folder / "short.bin";
    WriteFileBytes(Short, {1, 2, 3});
    // The phrases are used in the order open, read, write; the default wording's phrases are the
    // "Cannot open", "Cannot read" and "Cannot write" seen in the expectations below.
    const TFileWording Source{"Cannot open file", "Cannot read file", "Cannot write"};
    struct TCase {
        const char* Label;
        std::function<void()> Step;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"MissingForReading", [&] { TFile::OpenToRead(Missing); },
         "Cannot open \"" + Missing.string() + "\": No such file or directory"},
        {"MissingInOtherWords", [&] { TFile::OpenToRead(Missing, Source); },
         "Cannot open file \"" + Missing.string() + "\": No such file or directory"},
        {"CreatedInAMissingFolder", [&] { TFile::Create(Missing / "x"); },
         "Cannot write \"" + (Missing / "x").string() + "\": No such file or directory"},
        {"FolderAsAFile", [&] { (void)TFile::OpenToRead(Folder.Path()).Size(); },
         "Cannot read \"" + Folder.Path().string() + "\": Is a directory"},
        {"EndsEarly",
         [&] {
             TBytes Four(4);
             // Short holds only three bytes, so asking for exactly four runs out and fails with
             // the read phrase of Source.
             TFile::OpenToRead(Short, Source).ReadExactly(Four);
         },
         "Cannot read file \"" + Short.string() + "\": No data available"},
        {"WrittenWhenOpenForReading",
         [&] {
             TFile File = TFile::OpenToRead(Short);
             // After ShowAs the message names "shown.tdf" instead of the real path.
             File.ShowAs("shown.tdf");
             // The descriptor was opened for reading, so the write fails with EBADF.
             File.Write(TBytes{1});
         },
         "Cannot write \"shown.tdf\": Bad file descriptor"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        EXPECT_EQ(ThrownMessage(C.Step), C.Expected);
    }
}

TEST(File, WritesAtItsPositionOrAtAnOffsetAndReadsAStretch) {
    TTestFolder Folder;
    const fs::path Path = Folder / "file.bin";
    // The 100 existing bytes make Create prove that it truncates; without truncation, 0xEE bytes
    // would follow the five written.
    WriteFileBytes(Path, TBytes(100, 0xEE)); // longer: must be emptied
    TFile File = TFile::Create(Path);
    File.Write(TBytes{1, 2, 3});
    // WriteAt leaves the position alone: the next Write continues at 3, which gives 9,2,3,4,5 and
    // a position of 5.
    File.WriteAt(0, TBytes{9});
    File.Write(TBytes{4, 5});
    EXPECT_EQ(File.Position(), 5u);
    File.Close();
    EXPECT_EQ(ReadFileBytes(Path), (TBytes{9, 2, 3, 4, 5}));

    TFile Reader = TFile::OpenToRead(Path);
    // A window starting at offset 1 and three bytes long shows 2,3,4.
    Reader.LimitTo(1, 3);
    EXPECT_EQ(ReadWhole(Reader), (TBytes{2, 3, 4}));
    TBytes Rest(8);
    // ReadAt offsets are relative to the window: offset 2 is its last byte, the 4, so only 1 of
    // the 8 requested bytes comes back.
    EXPECT_EQ(Reader.ReadAt(2, Rest), 1u);
    EXPECT_EQ(Rest[0], 4);
}

// A temporary file is written through the descriptor that created it: a file
// put in its place by name is not what gets written or committed.
TEST(TempFile, IsWrittenThroughItsOwnDescriptor) {
    TNamedTempFilesOnly Named; // an unnamed file has no name to put another file under
    TTestFolder Folder;
    TTempFile Temp(Folder.Path(), "keep-");
    const fs::path Intruder = Folder / "intruder.bin";
    WriteFileBytes(Intruder, {7, 7});
    TFile& File = Temp.File();
    File.Write(TBytes{1, 2});
    // rename moves the intruder under the temporary file's name, while File's descriptor still
    // refers to the file it created.
    ASSERT_EQ(std::rename(Intruder.c_str(), Temp.Path().c_str()), 0);
    File.Write(TBytes{3});
    // Reading by name now finds the intruder's bytes, because the 3 went to the created file.
    EXPECT_EQ(ReadFileBytes(Temp.Path()), (TBytes{7, 7}));
    File.SeekToEnd();
    // The created file holds 1,2,3, so its end is at 3.
    EXPECT_EQ(File.Position(), 3u) << "the created file, not the one now under its name";
}

TEST(TempFile, CompletedFileCommitsWithItsBytes) {
    TTestFolder Folder;
    const fs::path Target = Folder / "target.bin";
    TTempFile Temp(Folder.Path(), "keep-");
    Temp.File().Write(TBytes{1, 2, 3});
    Temp.Complete();
    // Complete closes the file before CommitTo runs.
    EXPECT_FALSE(Temp.File().IsOpen());
    Temp.CommitTo(Target);
    EXPECT_EQ(ReadFileBytes(Target), (TBytes{1, 2, 3}));
}
