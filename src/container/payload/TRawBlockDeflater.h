#pragma once

#include "container/payload/ZlibStream.h"
#include "platform/Bytes.h"

#include <cstdint>
#include <span>

// Raw Deflate (no header, no trailer) of one block of a larger stream with
// the payload's parameters. Primed with the input just before the block, its
// matches may reach back across the cut exactly as in one long stream; a
// block that is not the last ends on a byte boundary (sync flush) so the
// next one's bits simply follow, the last one ends the Deflate data. A
// block that looks incompressible (LooksIncompressible) is emitted as stored
// Deflate blocks without searching it, as zlib would have stored it anyway;
// every other block is compressed at level 6. One object serves many blocks
// in turn.
class TRawBlockDeflater {
public:
    TRawBlockDeflater();
    ~TRawBlockDeflater();
    TRawBlockDeflater(const TRawBlockDeflater&) = delete;
    TRawBlockDeflater& operator=(const TRawBlockDeflater&) = delete;

    // ADictionary: up to DeflateWindowSize bytes of input before ABlock.
    TBytes Deflate(std::span<const std::uint8_t> ADictionary, std::span<const std::uint8_t> ABlock,
                   bool ALast);

private:
    TBytes Compress(std::span<const std::uint8_t> ADictionary, std::span<const std::uint8_t> ABlock,
                    bool ALast);

    z_stream FStream{};
};
