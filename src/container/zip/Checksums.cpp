#include "container/zip/Checksums.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define VARNEL_VECTOR_CHECKSUMS 1
#endif

namespace {

#ifdef VARNEL_VECTOR_CHECKSUMS

// Folding constants for the reflected polynomial 0x104C11DB7: x^(d+32) mod P
// (bit-reflected, shifted) for folding distances of 512 and 128 bits, the
// 64-to-32 bit step, and the Barrett reduction's quotient and polynomial.
// Every value is checked against zlib by the tests.
constexpr long long K512Low = 0x154442bd4, K512High = 0x1c6e41596;
constexpr long long K128Low = 0x1751997d0, K128High = 0x0ccaa009e;
constexpr long long K64 = 0x163cd6124;
constexpr long long Polynomial = 0x1db710641, BarrettQuotient = 0x1f7011641;

#define VARNEL_PCLMUL __attribute__((target("pclmul,sse4.1")))

VARNEL_PCLMUL inline __m128i Load(const std::uint8_t* AData) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData));
}

// AValue moved forward by the distance AConstant stands for, added to ANext.
VARNEL_PCLMUL inline __m128i FoldInto(__m128i AValue, __m128i AConstant, __m128i ANext) {
    const __m128i Low = _mm_clmulepi64_si128(AValue, AConstant, 0x00);
    const __m128i High = _mm_clmulepi64_si128(AValue, AConstant, 0x11);
    return _mm_xor_si128(_mm_xor_si128(Low, High), ANext);
}

// The CRC register (not inverted) after ASize bytes, ASize >= 64 and a
// multiple of 16: four 128-bit lanes are folded over the data, then into one
// and reduced to 32 bits.
VARNEL_PCLMUL std::uint32_t FoldBlocks(std::uint32_t ACrc, const std::uint8_t* AData,
                                       std::size_t ASize) {
    const __m128i By512 = _mm_set_epi64x(K512High, K512Low);
    const __m128i By128 = _mm_set_epi64x(K128High, K128Low);
    const __m128i By64 = _mm_set_epi64x(0, K64);
    const __m128i Barrett = _mm_set_epi64x(BarrettQuotient, Polynomial);
    const __m128i Low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i X1 = _mm_xor_si128(Load(AData), _mm_cvtsi32_si128(static_cast<int>(ACrc)));
    __m128i X2 = Load(AData + 16), X3 = Load(AData + 32), X4 = Load(AData + 48);
    for (AData += 64, ASize -= 64; ASize >= 64; AData += 64, ASize -= 64) {
        X1 = FoldInto(X1, By512, Load(AData));
        X2 = FoldInto(X2, By512, Load(AData + 16));
        X3 = FoldInto(X3, By512, Load(AData + 32));
        X4 = FoldInto(X4, By512, Load(AData + 48));
    }
    X1 = FoldInto(FoldInto(FoldInto(X1, By128, X2), By128, X3), By128, X4);
    for (; ASize >= 16; AData += 16, ASize -= 16)
        X1 = FoldInto(X1, By128, Load(AData));

    // 128 -> 64 -> 32 bits.
    X1 = _mm_xor_si128(_mm_clmulepi64_si128(X1, By128, 0x10), _mm_srli_si128(X1, 8));
    X1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(X1, Low32), By64, 0x00),
                       _mm_srli_si128(X1, 4));
    __m128i Quotient = _mm_clmulepi64_si128(_mm_and_si128(X1, Low32), Barrett, 0x10);
    __m128i Product = _mm_clmulepi64_si128(_mm_and_si128(Quotient, Low32), Barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(Product, X1), 1));
}

bool CanFold() {
    static const bool Supported =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return Supported;
}

constexpr std::uint64_t AdlerModulus = 65521;
// Blocks of 32 bytes per round: the lane sums below stay far from overflow.
constexpr std::size_t AdlerBlocksPerRound = 173;

#define VARNEL_AVX2 __attribute__((target("avx2")))

VARNEL_AVX2 std::uint64_t LaneSum(__m256i AValues) {
    __m128i Sum =
        _mm_add_epi32(_mm256_castsi256_si128(AValues), _mm256_extracti128_si256(AValues, 1));
    Sum = _mm_add_epi32(Sum, _mm_shuffle_epi32(Sum, 0x4E));
    Sum = _mm_add_epi32(Sum, _mm_shuffle_epi32(Sum, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(Sum));
}

// Adler-32 over whole 32-byte blocks: per block, the byte sum (s1) grows by
// the block's sum and the running sum (s2) by 32 times s1 before the block
// plus the bytes weighted 32 down to 1. The vector lanes gather those sums
// for a round of blocks; the reduction modulo 65521 follows each round.
VARNEL_AVX2 std::uint32_t AdlerBlocks(std::uint32_t AAdler, const std::uint8_t* AData,
                                      std::size_t ABlocks) {
    const __m256i Weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i Ones = _mm256_set1_epi16(1), Zero = _mm256_setzero_si256();
    std::uint64_t S1 = AAdler & 0xFFFF, S2 = AAdler >> 16;
    while (ABlocks > 0) {
        const std::size_t Round = std::min(ABlocks, AdlerBlocksPerRound);
        __m256i Sums = Zero, SumsBefore = Zero, Weighted = Zero;
        for (std::size_t Block = 0; Block < Round; ++Block, AData += 32) {
            const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(AData));
            SumsBefore = _mm256_add_epi32(SumsBefore, Sums);
            Sums = _mm256_add_epi32(Sums, _mm256_sad_epu8(Bytes, Zero));
            Weighted = _mm256_add_epi32(
                Weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(Bytes, Weights), Ones));
        }
        S2 = (S2 + 32 * (Round * S1 + LaneSum(SumsBefore)) + LaneSum(Weighted)) % AdlerModulus;
        S1 = (S1 + LaneSum(Sums)) % AdlerModulus;
        ABlocks -= Round;
    }
    return static_cast<std::uint32_t>(S2 << 16 | S1);
}

bool HasAvx2() {
    static const bool Supported = __builtin_cpu_supports("avx2");
    return Supported;
}

#endif

} // namespace

std::uint32_t UpdateCrc32(std::uint32_t ACrc, std::span<const std::uint8_t> AData) {
#ifdef VARNEL_VECTOR_CHECKSUMS
    if (AData.size() >= 64 && CanFold()) {
        const std::size_t Blocks = AData.size() & ~std::size_t(15);
        ACrc = ~FoldBlocks(~ACrc, AData.data(), Blocks);
        AData = AData.subspan(Blocks);
    }
#endif
    return static_cast<std::uint32_t>(crc32_z(ACrc, AData.data(), AData.size()));
}

std::uint32_t UpdateAdler32(std::uint32_t AAdler, std::span<const std::uint8_t> AData) {
#ifdef VARNEL_VECTOR_CHECKSUMS
    if (AData.size() >= 32 && HasAvx2()) {
        const std::size_t Blocks = AData.size() / 32;
        AAdler = AdlerBlocks(AAdler, AData.data(), Blocks);
        AData = AData.subspan(Blocks * 32);
    }
#endif
    return static_cast<std::uint32_t>(adler32_z(AAdler, AData.data(), AData.size()));
}
