/*
 * Wraps zlib's deflate and inflate as push-style streams. Write takes input in parts small enough
 * for zlib's 32-bit counters, and each filled span of the 1 MiB output buffer goes straight to the
 * sink. The deflater raises on any zlib error and needs Finish to emit the trailer. The inflater
 * instead records a rejected stream in its state and failure text, and stops taking input once the
 * stream has ended or failed.
 */
#include "container/ZlibStream.h"

#include "platform/Error.h"

#include <algorithm>

namespace {

constexpr std::size_t BufferSize = 1024 * 1024;
// Parts of 1 GiB keep each size within zlib's uInt avail_in; for example, a 3 GiB span is fed as
// three calls.
constexpr std::size_t MaxPart = std::size_t(1) << 30; // zlib counts in uInt

constexpr int CompressionLevel = 6;
constexpr int WindowBits = 15;
constexpr int MemoryLevel = 8;

std::string ZlibText(const z_stream& AStream, int ACode) {
    // Prefers the message zlib left in the stream, falling back to the generic text for the return
    // code.
    return AStream.msg != nullptr ? AStream.msg : zError(ACode);
}

// Calls AStep once per part of AData of at most MaxPart bytes (once for no data).
template <typename TStep> void InParts(std::span<const std::uint8_t> AData, TStep AStep) {
    // The do-while hands over at least one part, so even an empty span gets one call with an empty
    // part.
    std::size_t Done = 0;
    do {
        std::size_t Part = std::min(MaxPart, AData.size() - Done);
        AStep(AData.subspan(Done, Part));
        Done += Part;
    } while (Done < AData.size());
}

} // namespace

TZlibDeflater::TZlibDeflater(TByteSink ASink) : FBuffer(BufferSize), FSink(std::move(ASink)) {
    int Code = deflateInit2(&FStream, CompressionLevel, Z_DEFLATED, WindowBits, MemoryLevel,
                            Z_DEFAULT_STRATEGY);
    if (Code != Z_OK)
        throw EVarnelError(ZlibText(FStream, Code));
}

TZlibDeflater::~TZlibDeflater() {
    deflateEnd(&FStream);
}

void TZlibDeflater::Write(std::span<const std::uint8_t> AData) {
    // Empty input is skipped, so deflate only runs from Write when there is something to take.
    if (!AData.empty())
        InParts(AData, [this](std::span<const std::uint8_t> APart) { Run(APart, Z_NO_FLUSH); });
}

void TZlibDeflater::Finish() {
    Run({}, Z_FINISH);
}

void TZlibDeflater::Run(std::span<const std::uint8_t> AData, int AFlush) {
    // The const_cast only satisfies zlib's non-const next_in type; deflate reads input through it.
    FStream.next_in = const_cast<Bytef*>(AData.data());
    FStream.avail_in = static_cast<uInt>(AData.size());
    int Code = Z_OK;
    // Deflate until it leaves room in the buffer: then it has taken all input
    // (and, when finishing, written the trailer).
    do {
        FStream.next_out = FBuffer.data();
        FStream.avail_out = static_cast<uInt>(FBuffer.size());
        // Only Z_STREAM_ERROR is fatal inside the loop; other codes end it through the avail_out
        // check and are judged afterwards.
        Code = deflate(&FStream, AFlush);
        if (Code == Z_STREAM_ERROR)
            throw EVarnelError(ZlibText(FStream, Code));
        std::size_t Produced = FBuffer.size() - FStream.avail_out;
        if (Produced > 0)
            FSink(std::span<const std::uint8_t>(FBuffer.data(), Produced));
    } while (FStream.avail_out == 0);
    // A finishing run that returned anything but Z_STREAM_END left the stream without its trailer.
    if (AFlush == Z_FINISH && Code != Z_STREAM_END)
        throw EVarnelError(ZlibText(FStream, Code));
}

TZlibInflater::TZlibInflater(TByteSink ASink) : FBuffer(BufferSize), FSink(std::move(ASink)) {
    // A window of 15 bits with no offset makes inflate accept only zlib-wrapped streams, not raw
    // Deflate or gzip.
    int Code = inflateInit2(&FStream, WindowBits);
    if (Code != Z_OK)
        throw EVarnelError(ZlibText(FStream, Code));
}

TZlibInflater::~TZlibInflater() {
    inflateEnd(&FStream);
}

void TZlibInflater::Fail(int ACode) {
    // Nothing is raised here; Write's loop sees Failed and stops consuming, and later writes do
    // nothing.
    FState = TState::Failed;
    FFailureText = ZlibText(FStream, ACode);
}

void TZlibInflater::Write(std::span<const std::uint8_t> AData) {
    InParts(AData, [this](std::span<const std::uint8_t> APart) {
        FStream.next_in = const_cast<Bytef*>(APart.data());
        FStream.avail_in = static_cast<uInt>(APart.size());
        // The loop also runs with no input left when the previous call filled the whole buffer,
        // since inflate may still hold output; once Ended, any remaining input stays unread.
        while (FState == TState::Running && (FStream.avail_in > 0 || FStream.avail_out == 0)) {
            FStream.next_out = FBuffer.data();
            FStream.avail_out = static_cast<uInt>(FBuffer.size());
            int Code = inflate(&FStream, Z_NO_FLUSH);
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
