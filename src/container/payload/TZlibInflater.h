#pragma once

#include "container/payload/TStreamInflater.h"
#include "platform/Bytes.h"

// zlib's inflater, through a 1 MiB buffer. The Adler-32 of the output is not
// computed here but by the caller, where the output goes (another thread may
// do it); CheckOutput then compares it with the stream's own, as zlib would.
class TZlibInflater : public TStreamInflater {
public:
    explicit TZlibInflater(TByteSink ASink);
    ~TZlibInflater() override;
    TZlibInflater(const TZlibInflater&) = delete;
    TZlibInflater& operator=(const TZlibInflater&) = delete;

    void Write(std::span<const std::uint8_t> AData) override;
    bool WantsOutputAdler32() const override { return true; }
    void CheckOutput(std::uint32_t AOutputAdler32) override;

private:
    void Fail(int ACode);
    void RememberConsumed(const Bytef* AFrom);

    z_stream FStream{};
    TBytes FBuffer;
    TByteSink FSink;
    std::uint32_t FLastFour = 0; // the last input bytes taken: the trailer once ended
};
