#include "container/payload/TRawBlockDeflater.h"

#include "container/payload/IncompressibleProbe.h"
#include "platform/Error.h"

#include <algorithm>

namespace {

constexpr int CompressionLevel = 6;
constexpr int MemoryLevel = 8;
constexpr std::size_t MaxStoredSize = 65535;

// ABlock as stored Deflate blocks, byte aligned like the flushed blocks
// around them; with ALast the final one ends the Deflate data.
TBytes StoredBlocks(std::span<const std::uint8_t> ABlock, bool ALast) {
    const std::size_t Count = (ABlock.size() + MaxStoredSize - 1) / MaxStoredSize;
    TBytes Out;
    Out.reserve(ABlock.size() + 5 * Count);
    for (std::size_t Done = 0; Done < ABlock.size();) {
        const auto Size = static_cast<std::uint16_t>(std::min(MaxStoredSize, ABlock.size() - Done));
        const bool Final = ALast && Done + Size == ABlock.size();
        const auto Complement = static_cast<std::uint16_t>(~Size);
        // BFINAL, type 00 and padding to the byte; LEN and its complement.
        const std::uint8_t Header[5] = {
            Final ? std::uint8_t(1) : std::uint8_t(0), static_cast<std::uint8_t>(Size),
            static_cast<std::uint8_t>(Size >> 8), static_cast<std::uint8_t>(Complement),
            static_cast<std::uint8_t>(Complement >> 8)};
        Out.insert(Out.end(), std::begin(Header), std::end(Header));
        Out.insert(Out.end(), ABlock.begin() + Done, ABlock.begin() + Done + Size);
        Done += Size;
    }
    return Out;
}

} // namespace

TRawBlockDeflater::TRawBlockDeflater() {
    // A negative window size asks for raw Deflate.
    int Code = deflateInit2(&FStream, CompressionLevel, Z_DEFLATED, -ZlibWindowBits, MemoryLevel,
                            Z_DEFAULT_STRATEGY);
    if (Code != Z_OK)
        throw EVarnelError(ZlibErrorText(FStream, Code));
}

TRawBlockDeflater::~TRawBlockDeflater() {
    deflateEnd(&FStream);
}

TBytes TRawBlockDeflater::Deflate(std::span<const std::uint8_t> ADictionary,
                                  std::span<const std::uint8_t> ABlock, bool ALast) {
    if (ADictionary.size() > DeflateWindowSize || ABlock.size() > ZlibMaxPart)
        throw EVarnelError("Deflate block too large.");
    return LooksIncompressible(ABlock) ? StoredBlocks(ABlock, ALast)
                                       : Compress(ADictionary, ABlock, ALast);
}

TBytes TRawBlockDeflater::Compress(std::span<const std::uint8_t> ADictionary,
                                   std::span<const std::uint8_t> ABlock, bool ALast) {
    int Code = deflateReset(&FStream);
    if (Code == Z_OK && !ADictionary.empty())
        Code = deflateSetDictionary(&FStream, ADictionary.data(),
                                    static_cast<uInt>(ADictionary.size()));
    if (Code != Z_OK)
        throw EVarnelError(ZlibErrorText(FStream, Code));

    // deflateBound covers a finished stream without a dictionary; the flush
    // marker or a primed window may need a little more, rarely.
    TBytes Out(deflateBound(&FStream, static_cast<uLong>(ABlock.size())) + 64);
    FStream.next_in = const_cast<Bytef*>(ABlock.data());
    FStream.avail_in = static_cast<uInt>(ABlock.size());
    const int Flush = ALast ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t Produced = 0;
    for (;;) {
        FStream.next_out = Out.data() + Produced;
        FStream.avail_out = static_cast<uInt>(Out.size() - Produced);
        Code = deflate(&FStream, Flush);
        Produced = Out.size() - FStream.avail_out;
        bool Full = FStream.avail_out == 0 && Code != Z_STREAM_END;
        if (!Full || Code == Z_STREAM_ERROR)
            break;
        Out.resize(Out.size() * 2);
    }
    // A sync flush that filled the buffer exactly says Z_BUF_ERROR when
    // called again with nothing left to do.
    bool Complete = ALast ? Code == Z_STREAM_END
                          : FStream.avail_in == 0 && (Code == Z_OK || Code == Z_BUF_ERROR);
    if (!Complete)
        throw EVarnelError(ZlibErrorText(FStream, Code));
    Out.resize(Produced);
    return Out;
}
