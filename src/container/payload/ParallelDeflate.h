#pragma once

#include "container/payload/ZlibStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Fills the buffer from the start and returns the count; less than the
// buffer's size only at the end of the input. May raise.
using TByteSource = std::function<std::size_t(std::span<std::uint8_t>)>;

// Told the count of input bytes compressed so far.
using TInputDoneFunction = std::function<void(std::uint64_t)>;

// Input of one compression block.
inline constexpr std::size_t DeflateBlockSize = 256 * 1024;

// Compresses all of ASource into ONE zlib stream with the payload's
// parameters, on AWorkers threads (0: one per core), handing the stream to
// ASink in order on the calling thread. The input is cut into blocks that
// are deflated independently (see TRawBlockDeflater) and joined behind one
// header, with the Adler-32 of the whole input combined from the blocks'
// own. The bytes depend on the input alone, never on the thread count or
// timing. Memory stays a few blocks per worker whatever the input size.
void DeflateInParallel(const TByteSource& ASource, const TByteSink& ASink, std::size_t AWorkers = 0,
                       const TInputDoneFunction& AInputDone = {});
