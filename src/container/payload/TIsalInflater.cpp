/*
 * Inflates a zlib stream with ISA-L into a fixed output buffer, handing each filled part to the
 * sink. Write first gathers the two header bytes and fails on a header zlib would reject, then
 * passes the input through InParts to Inflate, which loops until the stream ends, fails or needs
 * more input.
 */
#include "container/payload/TIsalInflater.h"

#include <isa-l/igzip_lib.h>

namespace {

// The two header bytes as zlib, with a 15-bit window and no dictionary
// given, takes them: Deflate, a window of at most 32 KiB, a valid check and
// no preset dictionary.
bool ZlibTakes(const std::array<std::uint8_t, 2>& AHeader) {
    // For 0x78 0x9C: method 8, window bits 7 + 8 = 15, 0x789C = 30876 = 31 × 996, dictionary bit
    // clear, so it is taken.
    const unsigned Method = AHeader[0] & 0x0F, WindowBits = (AHeader[0] >> 4) + 8u;
    const bool Dictionary = (AHeader[1] & 0x20) != 0;
    return (AHeader[0] * 256u + AHeader[1]) % 31 == 0 && Method == 8 && WindowBits <= 15 &&
           !Dictionary;
}

} // namespace

TIsalInflater::TIsalInflater(TByteSink ASink)
    : FStream(std::make_unique<inflate_state>()), FBuffer(InflateBufferSize),
      FSink(std::move(ASink)) {
    isal_inflate_init(FStream.get());
    FStream->crc_flag = ISAL_ZLIB;
}

TIsalInflater::~TIsalInflater() = default;

void TIsalInflater::CheckHeader(std::span<const std::uint8_t> AData) {
    // The header may arrive split across calls to Write, so bytes are gathered until both are
    // seen.
    for (std::size_t Index = 0; Index < AData.size() && FHeaderSeen < FHeader.size(); ++Index)
        FHeader[FHeaderSeen++] = AData[Index];
    if (FHeaderSeen == FHeader.size() && !ZlibTakes(FHeader))
        FState = TState::Failed;
}

void TIsalInflater::Write(std::span<const std::uint8_t> AData) {
    if (FHeaderSeen < FHeader.size())
        CheckHeader(AData);
    InParts(AData, [this](std::span<const std::uint8_t> APart) { Inflate(APart); });
}

void TIsalInflater::Inflate(std::span<const std::uint8_t> APart) {
    inflate_state& Stream = *FStream;
    Stream.next_in = const_cast<std::uint8_t*>(APart.data());
    Stream.avail_in = static_cast<std::uint32_t>(APart.size());
    while (FState == TState::Running) {
        Stream.next_out = FBuffer.data();
        Stream.avail_out = static_cast<std::uint32_t>(FBuffer.size());
        const std::uint32_t InBefore = Stream.avail_in;
        const int Code = isal_inflate(&Stream);
        const std::size_t Produced = FBuffer.size() - Stream.avail_out;
        if (Produced > 0)
            FSink(std::span<const std::uint8_t>(FBuffer.data(), Produced));
        // A stream naming a dictionary counts as failed, since none is ever given.
        if (Code < 0 || Code == ISAL_NEED_DICT)
            FState = TState::Failed;
        else if (Stream.block_state == ISAL_BLOCK_FINISH)
            FState = TState::Ended;
        else if (Produced < FBuffer.size() && (Stream.avail_in == 0 || Stream.avail_in == InBefore))
            break; // it needs more input
    }
}
