#include "container/payload/IncompressibleProbe.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t Slices = 32;
constexpr std::size_t SliceSize = 512;
constexpr std::size_t SampleSize = Slices * SliceSize;
// Smaller blocks are always compressed: too few to matter.
constexpr std::size_t MinProbedSize = 4 * SampleSize;
// Bits per byte above which the bytes' frequencies leave Huffman coding
// nothing worth having. Uniform bytes measure 8.000 +- 0.001 with this
// sample; Huffman coding gains at most (8 - H) / 8, under 0.4 % here, which
// zlib's own block headers mostly eat.
constexpr double StoredAbove = 7.97;
// Repeated 8-byte strings in the sample (file names in an archive's
// headers, say) that tell of matches worth having; random bytes have none.
constexpr std::size_t RepeatsAllowed = SampleSize / 1000;
constexpr int RepeatTableBits = 12;

std::uint64_t Load64(const std::uint8_t* AAt) {
    std::uint64_t Value;
    std::memcpy(&Value, AAt, sizeof Value);
    return Value;
}

class TSample {
public:
    void Add(std::span<const std::uint8_t> ASlice) {
        for (std::uint8_t Byte : ASlice)
            ++FCounts[Byte];
        for (std::size_t At = 0; At + 8 <= ASlice.size(); ++At) {
            const std::uint64_t Key = Load64(ASlice.data() + At);
            std::uint64_t& Slot = FSeen[(Key * 0x9E3779B97F4A7C15ull) >> (64 - RepeatTableBits)];
            if (Slot == Key)
                ++FRepeats;
            Slot = Key;
        }
    }

    // Entropy in bits per byte, with the Miller-Madow correction for the
    // bias of estimating it from few bytes.
    double Entropy() const {
        double SumCountLog = 0, Total = 0;
        std::size_t Seen = 0;
        for (std::uint32_t Count : FCounts)
            if (Count > 0) {
                SumCountLog += Count * std::log2(double(Count));
                Total += Count;
                ++Seen;
            }
        return std::log2(Total) - SumCountLog / Total +
               double(Seen - 1) / (2 * Total * std::log(2.0));
    }

    std::size_t Repeats() const { return FRepeats; }

private:
    std::array<std::uint32_t, 256> FCounts{};
    // The last 8-byte string seen per hash value; an all-zero string counts
    // as seen, which only makes zeros look compressible, as they are.
    std::array<std::uint64_t, std::size_t(1) << RepeatTableBits> FSeen{};
    std::size_t FRepeats = 0;
};

} // namespace

bool LooksIncompressible(std::span<const std::uint8_t> ABlock) {
    if (ABlock.size() < MinProbedSize)
        return false;
    TSample Sample;
    const std::size_t Stride = (ABlock.size() - SliceSize) / (Slices - 1);
    for (std::size_t Slice = 0; Slice < Slices; ++Slice)
        Sample.Add(ABlock.subspan(Slice * Stride, SliceSize));
    return Sample.Repeats() <= RepeatsAllowed && Sample.Entropy() > StoredAbove;
}
