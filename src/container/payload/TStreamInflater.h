#pragma once

#include "container/payload/ZlibStream.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The two inflaters of the payload's zlib stream: ISA-L's, several times
// faster, and zlib's, whose verdict on a damaged stream (and its text) is
// the one reported. A stream that ISA-L rejects is therefore inflated again
// with zlib before anything is reported.
enum class TInflateEngine { Isal, Zlib };

// Inflates one zlib stream, handing the output to its sink. It never raises
// for the stream's content: a rejected stream only moves it to the failed
// state, so the caller decides when to report it. Bytes after the end of the
// stream are ignored.
class TStreamInflater {
public:
    enum class TState { Running, Ended, Failed };

    virtual ~TStreamInflater() = default;

    virtual void Write(std::span<const std::uint8_t> AData) = 0;

    TState State() const { return FState; }

    // Whether CheckOutput needs the Adler-32 of the output: an inflater that
    // checks the stream's own check value needs none.
    virtual bool WantsOutputAdler32() const = 0;
    // Once the stream ended: a stream whose check value differs from
    // AOutputAdler32 fails with zlib's "incorrect data check".
    virtual void CheckOutput(std::uint32_t AOutputAdler32) = 0;
    // zlib's text for the failure ("incorrect header check", "need dictionary", ...);
    // empty from ISA-L, which has no such texts.
    const std::string& FailureText() const { return FFailureText; }

protected:
    TState FState = TState::Running;
    std::string FFailureText;
};

std::unique_ptr<TStreamInflater> MakeStreamInflater(TInflateEngine AEngine, TByteSink ASink);

// The engine a payload is first inflated with: ISA-L, unless a test chose zlib
// to compare both.
TInflateEngine FirstInflateEngine();
void SetFirstInflateEngine(TInflateEngine AEngine);
