#pragma once

#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <zlib.h>

// Receives the bytes a stream produces, in order. May raise.
using TByteSink = std::function<void(std::span<const std::uint8_t>)>;

// The payload's zlib parameters: level 6, a 15-bit window, memory level 8
// and the default strategy. The stream header says so in two bytes
// (Deflate, 32 KiB window, default level, no preset dictionary).
inline constexpr std::uint8_t ZlibHeader[] = {0x78, 0x9C};
inline constexpr std::size_t DeflateWindowSize = 32 * 1024;

// Raw Deflate (no header, no trailer) of one block of a larger stream with
// the payload's parameters. Primed with the input just before the block, its
// matches may reach back across the cut exactly as in one long stream; a
// block that is not the last ends on a byte boundary (sync flush) so the
// next one's bits simply follow, the last one ends the Deflate data. One
// object serves many blocks in turn.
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
    z_stream FStream{};
};

// Inflates one zlib stream through a 1 MiB buffer. It never raises for the
// stream's content: a rejected stream only moves it to the failed state, so
// the caller decides when to report it. Bytes after the end of the stream
// are ignored. The Adler-32 of the output is not computed here but by the
// caller, where the output goes (another thread may do it); CheckOutput then
// compares it with the stream's own, as zlib would.
class TZlibInflater {
public:
    enum class TState { Running, Ended, Failed };

    explicit TZlibInflater(TByteSink ASink);
    ~TZlibInflater();
    TZlibInflater(const TZlibInflater&) = delete;
    TZlibInflater& operator=(const TZlibInflater&) = delete;

    void Write(std::span<const std::uint8_t> AData);

    TState State() const { return FState; }

    // Once the stream ended: a stream whose check value differs from
    // AOutputAdler32 fails with zlib's "incorrect data check".
    void CheckOutput(std::uint32_t AOutputAdler32);
    // zlib's text for the failure ("incorrect header check", "need dictionary", ...).
    const std::string& FailureText() const { return FFailureText; }

private:
    void Fail(int ACode);
    void RememberConsumed(const Bytef* AFrom);

    z_stream FStream{};
    TBytes FBuffer;
    TByteSink FSink;
    TState FState = TState::Running;
    std::string FFailureText;
    std::uint32_t FLastFour = 0; // the last input bytes taken: the trailer once ended
};
