#include "container/payload/IncompressibleProbe.h"
#include "container/payload/ParallelDeflate.h"
#include "container/payload/TStreamInflater.h"
#include "support/DamagedStreams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

struct TInflated {
    TStreamInflater::TState State;
    std::string Text;
    TBytes Output;
};

// AStream through AEngine in pieces of APiece bytes, checked as the payload
// processor checks it.
TInflated Inflate(TInflateEngine AEngine, const TBytes& AStream, std::size_t APiece) {
    TInflated Result;
    auto Inflater = MakeStreamInflater(AEngine, [&](std::span<const std::uint8_t> AData) {
        Result.Output.insert(Result.Output.end(), AData.begin(), AData.end());
    });
    for (std::size_t At = 0;
         At < AStream.size() && Inflater->State() == TStreamInflater::TState::Running; At += APiece)
        Inflater->Write(std::span(AStream).subspan(At, std::min(APiece, AStream.size() - At)));
    Inflater->CheckOutput(
        static_cast<std::uint32_t>(adler32_z(1, Result.Output.data(), Result.Output.size())));
    Result.State = Inflater->State();
    Result.Text = Inflater->FailureText();
    return Result;
}

class DamagedStreamTest : public ::testing::TestWithParam<TDamagedStream> {};

} // namespace

// zlib's verdict is the expected one; ISA-L rejects what zlib rejects (but
// for the known exception), and what both accept they inflate alike. Whole
// and in 3-byte pieces.
TEST_P(DamagedStreamTest, ZlibGivesItsVerdictAndIsalNeverDisagreesSilently) {
    const TDamagedStream& Case = GetParam();
    for (std::size_t Piece : {Case.Stream.size(), std::size_t(3)}) {
        const TInflated Zlib = Inflate(TInflateEngine::Zlib, Case.Stream, Piece);
        const TInflated Isal = Inflate(TInflateEngine::Isal, Case.Stream, Piece);
        if (Case.Message.empty()) {
            EXPECT_EQ(Zlib.State, TStreamInflater::TState::Ended);
            EXPECT_EQ(Zlib.Output, Case.Plain);
        } else {
            EXPECT_EQ(Zlib.State, TStreamInflater::TState::Failed) << "piece " << Piece;
            EXPECT_EQ(Zlib.Text, Case.Message) << "piece " << Piece;
            EXPECT_EQ(Isal.State, Case.IsalInflatesIt ? TStreamInflater::TState::Ended
                                                      : TStreamInflater::TState::Failed)
                << "piece " << Piece;
        }
        if (Isal.State == TStreamInflater::TState::Ended) {
            EXPECT_EQ(Isal.Output, Case.Plain);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inflate, DamagedStreamTest, ::testing::ValuesIn(DamagedStreams()),
                         CaseName);

// Text and random blocks taking turns across the parallel deflate's blocks,
// cut at odd places: one stream that plain zlib and both inflaters restore.
TEST(StreamInflater, BothEnginesRestoreMixedStreamsInAnyPieces) {
    TBytes Plain;
    for (int Part = 0; Part < 7; ++Part) {
        const std::size_t Size = DeflateBlockSize / 2 + 4099 * Part;
        const TBytes Bytes = Part % 2 ? PseudoRandomBytes(Size, Part) : CompressibleBytes(Size);
        Plain.insert(Plain.end(), Bytes.begin(), Bytes.end());
    }
    std::size_t Read = 0;
    TBytes Stream;
    DeflateInParallel(
        [&](std::span<std::uint8_t> ABuffer) {
            const std::size_t Count = std::min(ABuffer.size(), Plain.size() - Read);
            std::copy_n(Plain.begin() + Read, Count, ABuffer.begin());
            Read += Count;
            return Count;
        },
        [&](std::span<const std::uint8_t> AData) {
            Stream.insert(Stream.end(), AData.begin(), AData.end());
        });
    uLongf Size = Plain.size();
    TBytes ByZlib(Plain.size());
    ASSERT_EQ(uncompress(ByZlib.data(), &Size, Stream.data(), Stream.size()), Z_OK);
    EXPECT_EQ(ByZlib, Plain);
    for (TInflateEngine Engine : {TInflateEngine::Isal, TInflateEngine::Zlib})
        for (std::size_t Piece : {Stream.size(), std::size_t(65537), std::size_t(1)}) {
            const TInflated Result = Inflate(Engine, Stream, Piece);
            EXPECT_EQ(Result.State, TStreamInflater::TState::Ended) << "piece " << Piece;
            EXPECT_TRUE(Result.Output == Plain) << "piece " << Piece;
        }
}

// ---------------------------------------------------------------------------
// Which blocks are stored

TBytes TextWithRandom(std::size_t ARandom, std::size_t AText) {
    TBytes Block = PseudoRandomBytes(ARandom, 4);
    const TBytes Text = CompressibleBytes(AText);
    Block.insert(Block.end(), Text.begin(), Text.end());
    return Block;
}

TBytes ZlibStream(const TBytes& APlain) {
    uLongf Size = compressBound(APlain.size());
    TBytes Out(Size);
    compress2(Out.data(), &Size, APlain.data(), APlain.size(), 6);
    Out.resize(Size);
    return Out;
}

TEST(IncompressibleProbe, StoresRandomAndCompressedDataOnly) {
    const std::size_t Block = DeflateBlockSize;
    EXPECT_TRUE(LooksIncompressible(PseudoRandomBytes(Block, 2)));
    EXPECT_TRUE(LooksIncompressible(PseudoRandomBytes(Block / 4, 2))); // the smallest probed
    EXPECT_FALSE(LooksIncompressible(PseudoRandomBytes(Block / 4 - 1, 2)));
    // Already compressed data: zlib's own output.
    const TBytes Compressed = ZlibStream(CompressibleBytes(16 * Block));
    ASSERT_GE(Compressed.size(), Block);
    EXPECT_TRUE(LooksIncompressible(std::span(Compressed).first(Block)));
    EXPECT_FALSE(LooksIncompressible(CompressibleBytes(Block)));
    EXPECT_FALSE(LooksIncompressible(TBytes(Block, 0)));
    // A tenth of text in a random block is worth compressing.
    EXPECT_FALSE(LooksIncompressible(TextWithRandom(Block * 9 / 10, Block / 10)));
    // The same random 24 bytes every 2 KiB, as names in an archive's
    // headers: the bytes look uniform, the repeats are worth matching.
    TBytes Repeating = PseudoRandomBytes(Block, 5);
    const TBytes Name = PseudoRandomBytes(24, 6);
    for (std::size_t At = 0; At + Name.size() <= Block; At += 2048)
        std::copy(Name.begin(), Name.end(), Repeating.begin() + At);
    EXPECT_FALSE(LooksIncompressible(Repeating));
    // Bytes of 7 bits: Huffman coding alone saves an eighth.
    TBytes SevenBits = PseudoRandomBytes(Block, 3);
    for (std::uint8_t& Byte : SevenBits)
        Byte &= 0x7F;
    EXPECT_FALSE(LooksIncompressible(SevenBits));
}
