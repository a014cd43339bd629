#pragma once

#include "platform/Bytes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <zlib.h>

// Receives the bytes a stream produces, in order. May raise.
using TByteSink = std::function<void(std::span<const std::uint8_t>)>;

// One zlib stream (RFC 1950) with level 6, a 15-bit window, memory level 8 and
// the default strategy, produced through a 1 MiB buffer.
class TZlibDeflater {
public:
    explicit TZlibDeflater(TByteSink ASink);
    ~TZlibDeflater();
    TZlibDeflater(const TZlibDeflater&) = delete;
    TZlibDeflater& operator=(const TZlibDeflater&) = delete;

    void Write(std::span<const std::uint8_t> AData);
    // Ends the stream (header, Deflate data, Adler-32 trailer are then complete).
    void Finish();

private:
    void Run(std::span<const std::uint8_t> AData, int AFlush);

    z_stream FStream{};
    TBytes FBuffer;
    TByteSink FSink;
};

// Inflates one zlib stream through a 1 MiB buffer. It never raises for the
// stream's content: a rejected stream only moves it to the failed state, so
// the caller decides when to report it. Bytes after the end of the stream
// are ignored.
class TZlibInflater {
public:
    enum class TState { Running, Ended, Failed };

    explicit TZlibInflater(TByteSink ASink);
    ~TZlibInflater();
    TZlibInflater(const TZlibInflater&) = delete;
    TZlibInflater& operator=(const TZlibInflater&) = delete;

    void Write(std::span<const std::uint8_t> AData);

    TState State() const { return FState; }
    // zlib's text for the failure ("incorrect header check", "need dictionary", ...).
    const std::string& FailureText() const { return FFailureText; }

private:
    void Fail(int ACode);

    z_stream FStream{};
    TBytes FBuffer;
    TByteSink FSink;
    TState FState = TState::Running;
    std::string FFailureText;
};
