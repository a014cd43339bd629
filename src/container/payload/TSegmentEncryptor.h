#pragma once

#include "container/payload/TSegmentKeys.h"
#include "crypto/TAesGcmStream.h"
#include "platform/Bytes.h"

#include <cstdint>
#include <span>

// Encrypts one payload segment: one cipher context for the segment; Update
// may be called once with the whole segment or several times with
// consecutive pieces of it.
class TSegmentEncryptor {
public:
    // Raises "Invalid data encryption key length." unless the DEK holds
    // SegmentKeySize bytes.
    TSegmentEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex);

    // Encrypts APlain into AOut, which holds at least APlain.size() bytes.
    void Update(std::span<const std::uint8_t> APlain, std::uint8_t* AOut);

    // Ends the segment and returns its 16-byte tag.
    TBytes Finish();

private:
    TAesGcmStream FStream;
};
