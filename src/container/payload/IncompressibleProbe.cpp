#include "container/payload/IncompressibleProbe.h"

#include <array>
#include <cmath>

namespace {

constexpr std::size_t Slices = 32;
constexpr std::size_t SliceSize = 512;
constexpr std::size_t SampleSize = Slices * SliceSize;
// Smaller blocks are always compressed: too few to matter.
constexpr std::size_t MinProbedSize = 4 * SampleSize;
// Bits per byte above which the block is stored. Uniform bytes measure
// 8.000 +- 0.001 with this sample; Huffman coding gains at most (8 - H) / 8,
// under 0.4 % here, which zlib's own block headers mostly eat.
constexpr double StoredAbove = 7.97;

} // namespace

bool LooksIncompressible(std::span<const std::uint8_t> ABlock) {
    if (ABlock.size() < MinProbedSize)
        return false;
    std::array<std::uint32_t, 256> Counts{};
    const std::size_t Stride = (ABlock.size() - SliceSize) / (Slices - 1);
    for (std::size_t Slice = 0; Slice < Slices; ++Slice)
        for (std::uint8_t Byte : ABlock.subspan(Slice * Stride, SliceSize))
            ++Counts[Byte];

    // Entropy of the sample, with the Miller-Madow correction for the bias
    // of estimating it from few bytes.
    double SumCountLog = 0;
    std::size_t Seen = 0;
    for (std::uint32_t Count : Counts)
        if (Count > 0) {
            SumCountLog += Count * std::log2(double(Count));
            ++Seen;
        }
    const double N = double(SampleSize);
    const double Entropy =
        std::log2(N) - SumCountLog / N + double(Seen - 1) / (2 * N * std::log(2.0));
    return Entropy > StoredAbove;
}
