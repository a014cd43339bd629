/*
 * Compares UpdateCrc32 with zlib's crc32_z in three ways: over every offset and length at several
 * start values, over a long input fed in growing pieces, and on known answers. Both functions take
 * the running CRC first, so chained calls must match one call over the whole input.
 */
#include "container/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomData(std::size_t ASize) {
    // A fixed seed gives the same bytes on every run, so a mismatch reported by offset and length
    // can be reproduced.
    std::mt19937 Generator(20261212);
    std::vector<std::uint8_t> Data(ASize);
    for (auto& Byte : Data)
        Byte = static_cast<std::uint8_t>(Generator());
    return Data;
}

std::uint32_t ZlibCrc(std::uint32_t ACrc, std::span<const std::uint8_t> AData) {
    return static_cast<std::uint32_t>(crc32_z(ACrc, AData.data(), AData.size()));
}

} // namespace

// Every length around the 16- and 64-byte steps of the folding, at every
// alignment, continued from a running value: the answer is zlib's.
TEST(Crc32, EqualsZlibForEveryLengthAlignmentAndStartValue) {
    const std::vector<std::uint8_t> Data = RandomData(1200);
    // Offsets 0 to 15 with lengths up to 1100 minus the offset give every start alignment across
    // many 16- and 64-byte steps. Each is tried with start values 0, all ones and one arbitrary
    // value.
    for (std::size_t Offset = 0; Offset < 16; ++Offset)
        for (std::size_t Length = 0; Length + Offset <= 1100; ++Length)
            for (std::uint32_t Start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
                auto Part = std::span(Data).subspan(Offset, Length);
                ASSERT_EQ(UpdateCrc32(Start, Part), ZlibCrc(Start, Part))
                    << "offset " << Offset << ", length " << Length << ", start " << Start;
            }
}

TEST(Crc32, PiecesGiveTheValueOfTheWhole) {
    const std::vector<std::uint8_t> Data = RandomData((3u << 20) + 77);
    std::uint32_t Crc = 0;
    // Piece sizes grow as 1, 8, 29, 92, 281 and so on; std::min clips the last one so it never
    // reads past the data.
    for (std::size_t At = 0, Piece = 1; At < Data.size(); At += Piece, Piece = Piece * 3 + 5)
        Crc = UpdateCrc32(Crc, std::span(Data).subspan(At, std::min(Piece, Data.size() - At)));
    EXPECT_EQ(Crc, ZlibCrc(0, Data));
    EXPECT_EQ(UpdateCrc32(0, Data), ZlibCrc(0, Data));
}

TEST(Crc32, KnownAnswers) {
    const std::string Check = "123456789";
    EXPECT_EQ(UpdateCrc32(
                  0, std::span(reinterpret_cast<const std::uint8_t*>(Check.data()), Check.size())),
              0xCBF43926u);
    const std::vector<std::uint8_t> Zeros(4096, 0);
    EXPECT_EQ(UpdateCrc32(0, Zeros), ZlibCrc(0, Zeros));
    // An empty span with start value 0 must return 0.
    EXPECT_EQ(UpdateCrc32(0, {}), 0u);
}
