#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <zlib.h>

// The payload's zlib stream, shared by its deflater (TRawBlockDeflater) and
// its inflaters (TStreamInflater).

// Receives the bytes a stream produces, in order. May raise.
using TByteSink = std::function<void(std::span<const std::uint8_t>)>;

// The payload's zlib parameters: level 6, a 15-bit window, memory level 8
// and the default strategy. The stream header says so in two bytes
// (Deflate, 32 KiB window, default level, no preset dictionary).
inline constexpr std::uint8_t ZlibHeader[] = {0x78, 0x9C};
inline constexpr std::size_t DeflateWindowSize = 32 * 1024;
inline constexpr int ZlibWindowBits = 15;

// zlib and ISA-L count in 32 bits: larger pieces are handed over in parts
// of this size.
inline constexpr std::size_t ZlibMaxPart = std::size_t(1) << 30;

// The output buffer of an inflater.
inline constexpr std::size_t InflateBufferSize = 1024 * 1024;

// Calls AStep once per part of AData of at most ZlibMaxPart bytes (once for no data).
template <typename TStep> void InParts(std::span<const std::uint8_t> AData, TStep AStep) {
    std::size_t Done = 0;
    do {
        std::size_t Part = std::min(ZlibMaxPart, AData.size() - Done);
        AStep(AData.subspan(Done, Part));
        Done += Part;
    } while (Done < AData.size());
}

// zlib's text for a failure of AStream ("incorrect header check", ...).
std::string ZlibErrorText(const z_stream& AStream, int ACode);
