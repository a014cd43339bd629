#pragma once

#include "platform/Bytes.h"

#include <ostream>
#include <string>
#include <vector>

// zlib streams that are damaged (or odd) in one particular way, each with
// zlib's verdict: the text it fails with, or, when that is empty, the bytes
// it inflates to. Both inflaters of the payload must end up reporting
// exactly these, with one known exception (IsalInflatesIt).
struct TDamagedStream {
    std::string Name;
    TBytes Stream;
    std::string Message;
    TBytes Plain;
    // A hand-made stream whose Huffman code leaves part of its code space
    // unused: zlib refuses it, ISA-L inflates it to Plain. No compressor
    // writes one and no damage makes one (its check value matches too).
    bool IsalInflatesIt = false;
};

const std::vector<TDamagedStream>& DamagedStreams();

// Test listings name the case instead of showing its bytes.
inline void PrintTo(const TDamagedStream& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}
