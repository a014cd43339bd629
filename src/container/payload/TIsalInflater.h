#pragma once

#include "container/payload/TStreamInflater.h"
#include "platform/Bytes.h"

#include <array>
#include <memory>

struct inflate_state;

// ISA-L's inflater, through a 1 MiB buffer; it checks the stream's Adler-32
// itself. It fails whenever the stream is not one zlib accepts and inflates
// alike (a header zlib rejects or that names a dictionary, any error ISA-L
// finds), so the caller can leave the verdict and its text to zlib.
class TIsalInflater : public TStreamInflater {
public:
    explicit TIsalInflater(TByteSink ASink);
    ~TIsalInflater() override;
    TIsalInflater(const TIsalInflater&) = delete;
    TIsalInflater& operator=(const TIsalInflater&) = delete;

    void Write(std::span<const std::uint8_t> AData) override;
    bool WantsOutputAdler32() const override { return false; }
    void CheckOutput(std::uint32_t) override {}

private:
    void CheckHeader(std::span<const std::uint8_t> AData);
    void Inflate(std::span<const std::uint8_t> APart);

    std::unique_ptr<inflate_state> FStream;
    TBytes FBuffer;
    TByteSink FSink;
    std::array<std::uint8_t, 2> FHeader{};
    std::size_t FHeaderSeen = 0;
};
