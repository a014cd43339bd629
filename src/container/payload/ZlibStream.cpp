#include "container/payload/ZlibStream.h"

#include "platform/Error.h"

#include <algorithm>

namespace {

constexpr std::size_t BufferSize = 1024 * 1024;
constexpr std::size_t MaxPart = std::size_t(1) << 30; // zlib counts in uInt

constexpr int CompressionLevel = 6;
constexpr int WindowBits = 15;
constexpr int MemoryLevel = 8;

std::string ZlibText(const z_stream& AStream, int ACode) {
    return AStream.msg != nullptr ? AStream.msg : zError(ACode);
}

// Calls AStep once per part of AData of at most MaxPart bytes (once for no data).
template <typename TStep> void InParts(std::span<const std::uint8_t> AData, TStep AStep) {
    std::size_t Done = 0;
    do {
        std::size_t Part = std::min(MaxPart, AData.size() - Done);
        AStep(AData.subspan(Done, Part));
        Done += Part;
    } while (Done < AData.size());
}

} // namespace

TRawBlockDeflater::TRawBlockDeflater() {
    // A negative window size asks for raw Deflate.
    int Code = deflateInit2(&FStream, CompressionLevel, Z_DEFLATED, -WindowBits, MemoryLevel,
                            Z_DEFAULT_STRATEGY);
    if (Code != Z_OK)
        throw EVarnelError(ZlibText(FStream, Code));
}

TRawBlockDeflater::~TRawBlockDeflater() {
    deflateEnd(&FStream);
}

TBytes TRawBlockDeflater::Deflate(std::span<const std::uint8_t> ADictionary,
                                  std::span<const std::uint8_t> ABlock, bool ALast) {
    if (ADictionary.size() > DeflateWindowSize || ABlock.size() > MaxPart)
        throw EVarnelError("Deflate block too large.");
    int Code = deflateReset(&FStream);
    if (Code == Z_OK && !ADictionary.empty())
        Code = deflateSetDictionary(&FStream, ADictionary.data(),
                                    static_cast<uInt>(ADictionary.size()));
    if (Code != Z_OK)
        throw EVarnelError(ZlibText(FStream, Code));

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
        throw EVarnelError(ZlibText(FStream, Code));
    Out.resize(Produced);
    return Out;
}

TZlibInflater::TZlibInflater(TByteSink ASink) : FBuffer(BufferSize), FSink(std::move(ASink)) {
    int Code = inflateInit2(&FStream, WindowBits);
    if (Code == Z_OK)
        Code = inflateValidate(&FStream, 0);
    if (Code != Z_OK)
        throw EVarnelError(ZlibText(FStream, Code));
}

TZlibInflater::~TZlibInflater() {
    inflateEnd(&FStream);
}

void TZlibInflater::Fail(int ACode) {
    FState = TState::Failed;
    FFailureText = ZlibText(FStream, ACode);
}

void TZlibInflater::RememberConsumed(const Bytef* AFrom) {
    const Bytef* Start = FStream.next_in - AFrom > 4 ? FStream.next_in - 4 : AFrom;
    for (const Bytef* Byte = Start; Byte != FStream.next_in; ++Byte)
        FLastFour = (FLastFour << 8) | *Byte;
}

void TZlibInflater::CheckOutput(std::uint32_t AOutputAdler32) {
    if (FState == TState::Ended && FLastFour != AOutputAdler32) {
        FState = TState::Failed;
        FFailureText = "incorrect data check";
    }
}

void TZlibInflater::Write(std::span<const std::uint8_t> AData) {
    InParts(AData, [this](std::span<const std::uint8_t> APart) {
        FStream.next_in = const_cast<Bytef*>(APart.data());
        FStream.avail_in = static_cast<uInt>(APart.size());
        while (FState == TState::Running && (FStream.avail_in > 0 || FStream.avail_out == 0)) {
            FStream.next_out = FBuffer.data();
            FStream.avail_out = static_cast<uInt>(FBuffer.size());
            const Bytef* Taken = FStream.next_in;
            int Code = inflate(&FStream, Z_NO_FLUSH);
            RememberConsumed(Taken);
            std::size_t Produced = FBuffer.size() - FStream.avail_out;
            if (Produced > 0)
                FSink(std::span<const std::uint8_t>(FBuffer.data(), Produced));
            if (Code == Z_STREAM_END)
                FState = TState::Ended;
            else if (Code == Z_BUF_ERROR)
                break; // no progress possible: it needs more input
            else if (Code != Z_OK)
                Fail(Code);
        }
    });
}
