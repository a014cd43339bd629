/*
 * Inflates the payload's zlib stream with zlib and hands each filled output buffer to the sink.
 * inflateValidate turns off zlib's own Adler-32 check, so the last four input bytes taken are
 * tracked instead and CheckOutput compares them with the caller's Adler-32. Failures only change
 * state and keep zlib's text.
 */
#include "container/payload/TZlibInflater.h"

#include "platform/Error.h"

TZlibInflater::TZlibInflater(TByteSink ASink)
    : FBuffer(InflateBufferSize), FSink(std::move(ASink)) {
    int Code = inflateInit2(&FStream, ZlibWindowBits);
    if (Code == Z_OK)
        Code = inflateValidate(&FStream, 0);
    if (Code != Z_OK)
        throw EVarnelError(ZlibErrorText(FStream, Code));
}

TZlibInflater::~TZlibInflater() {
    inflateEnd(&FStream);
}

void TZlibInflater::Fail(int ACode) {
    FState = TState::Failed;
    FFailureText = ZlibErrorText(FStream, ACode);
}

void TZlibInflater::RememberConsumed(const Bytef* AFrom) {
    // Only the last four bytes taken can matter: with 10 bytes consumed it starts at next_in - 4,
    // with 2 it shifts in both. Shifting left reads the big-endian trailer as its value.
    const Bytef* Start = FStream.next_in - AFrom > 4 ? FStream.next_in - 4 : AFrom;
    for (const Bytef* Byte = Start; Byte != FStream.next_in; ++Byte)
        FLastFour = (FLastFour << 8) | *Byte;
}

void TZlibInflater::CheckOutput(std::uint32_t AOutputAdler32) {
    // A running or already failed stream keeps its state.
    if (FState == TState::Ended && FLastFour != AOutputAdler32) {
        FState = TState::Failed;
        FFailureText = "incorrect data check";
    }
}

void TZlibInflater::Write(std::span<const std::uint8_t> AData) {
    InParts(AData, [this](std::span<const std::uint8_t> APart) {
        FStream.next_in = const_cast<Bytef*>(APart.data());
        FStream.avail_in = static_cast<uInt>(APart.size());
        // Goes on while input remains or the last call filled the buffer, since a full buffer may
        // leave output still pending.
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
