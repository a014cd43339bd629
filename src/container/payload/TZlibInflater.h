#pragma once

#include "container/payload/ZlibStream.h"
#include "platform/Bytes.h"

#include <cstdint>
#include <span>
#include <string>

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
