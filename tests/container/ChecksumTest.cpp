/*
 * Checks the project's incremental CRC-32 and Adler-32 against zlib through one parameterized
 * fixture. Each TChecksumCase pairs the function under test with a zlib adapter of the same
 * signature, plus its start value and its check value for "123456789". Every test runs once per
 * case and compares both functions on the same bytes: a sweep of offsets, lengths and start
 * values; long inputs fed in growing pieces; and the known answers.
 */
#include "container/zip/Checksums.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using TChecksum = std::uint32_t (*)(std::uint32_t, std::span<const std::uint8_t>);

// Start is 0 for CRC-32 and 1 for Adler-32, so a case can begin a fresh checksum without knowing
// which algorithm it holds.
struct TChecksumCase {
    const char* Name;
    TChecksum Ours;
    TChecksum Zlib;
    std::uint32_t Start;         // the value of no bytes
    std::uint32_t OfCheckString; // the standard check value of "123456789"
};

// Test listings name the case instead of showing its bytes.
void PrintTo(const TChecksumCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// zlib returns uLong; the cast narrows it to 32 bits so both adapters fit the same TChecksum
// pointer type as the functions under test.
std::uint32_t ZlibCrc32(std::uint32_t ACrc, std::span<const std::uint8_t> AData) {
    return static_cast<std::uint32_t>(crc32_z(ACrc, AData.data(), AData.size()));
}

std::uint32_t ZlibAdler32(std::uint32_t AAdler, std::span<const std::uint8_t> AData) {
    return static_cast<std::uint32_t>(adler32_z(AAdler, AData.data(), AData.size()));
}

const TChecksumCase Checksums[] = {
    {"Crc32", UpdateCrc32, ZlibCrc32, 0, 0xCBF43926u},
    {"Adler32", UpdateAdler32, ZlibAdler32, 1, 0x091E01DEu},
};

class Checksum : public ::testing::TestWithParam<TChecksumCase> {};

} // namespace

// Every length around the vector code's 16-, 32- and 64-byte steps, at
// every alignment, continued from several running values: zlib's answer.
TEST_P(Checksum, EqualsZlibForEveryLengthAlignmentAndStartValue) {
    const TChecksumCase& C = GetParam();
    const std::vector<std::uint8_t> Data = PseudoRandomBytes(1200);
    // Offsets 0 to 31 and lengths up to 1100 minus the offset, each with three start values, give
    // about a hundred thousand comparisons. ASSERT stops at the first mismatch and names its
    // offset, length and start.
    for (std::size_t Offset = 0; Offset < 32; ++Offset)
        for (std::size_t Length = 0; Length + Offset <= 1100; ++Length)
            for (std::uint32_t Start : {C.Start, 0xFFF0FFF0u, 0x1234ABCDu}) {
                auto Part = std::span(Data).subspan(Offset, Length);
                ASSERT_EQ(C.Ours(Start, Part), C.Zlib(Start, Part))
                    << "offset " << Offset << ", length " << Length << ", start " << Start;
            }
}

// Long runs: many reduction rounds, and all-0xFF bytes, the largest sums.
TEST_P(Checksum, LongInputsAndPiecesGiveTheValueOfTheWhole) {
    const TChecksumCase& C = GetParam();
    // The all-0xFF run gives the largest byte sums, which pushes Adler-32's running sums furthest
    // before each reduction.
    for (const std::vector<std::uint8_t>& Data :
         {PseudoRandomBytes((3u << 20) + 77), std::vector<std::uint8_t>(200000, 0xFF)}) {
        std::uint32_t Value = C.Start;
        // Piece sizes grow as 1, 8, 29, 92, 281, 848 and so on; std::min clips the last piece to
        // the bytes left. Chaining Value through the pieces must match one call over the whole
        // input.
        for (std::size_t At = 0, Piece = 1; At < Data.size(); At += Piece, Piece = Piece * 3 + 5)
            Value = C.Ours(Value, std::span(Data).subspan(At, std::min(Piece, Data.size() - At)));
        EXPECT_EQ(Value, C.Zlib(C.Start, Data));
        EXPECT_EQ(C.Ours(C.Start, Data), C.Zlib(C.Start, Data));
    }
}

TEST_P(Checksum, KnownAnswers) {
    const TChecksumCase& C = GetParam();
    const std::string Check = "123456789";
    EXPECT_EQ(C.Ours(C.Start,
                     std::span(reinterpret_cast<const std::uint8_t*>(Check.data()), Check.size())),
              C.OfCheckString);
    // An empty span must return the start value unchanged, for CRC-32 (0) and Adler-32 (1) alike.
    EXPECT_EQ(C.Ours(C.Start, {}), C.Start);
}

INSTANTIATE_TEST_SUITE_P(Container, Checksum, ::testing::ValuesIn(Checksums), CaseName);
