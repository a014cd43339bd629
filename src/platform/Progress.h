#pragma once

#include <cstdint>
#include <functional>

// Which stretch of work a progress report is about.
enum class TProgressPhase : std::uint8_t { Encrypting, Packaging, Reading, Decrypting };

// Called with the bytes done of the bytes total of one phase. An empty
// function costs nothing.
using TProgressFunction =
    std::function<void(TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal)>;
