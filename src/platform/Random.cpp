/*
 * Draws random bytes from OpenSSL's generator and turns 16 of them into the hexadecimal text of a
 * random UUID.
 */
#include "platform/Random.h"

#include "platform/Error.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>

TBytes RandomBytes(std::size_t ACount) {
    TBytes Result(ACount);
    // RAND_bytes takes an int count, so larger counts are refused rather than cut short. A zero
    // count skips the call and returns an empty buffer.
    if (ACount > static_cast<std::size_t>(INT_MAX) ||
        (ACount > 0 && RAND_bytes(Result.data(), static_cast<int>(ACount)) != 1))
        throw EVarnelError("Random number generation failed.");
    return Result;
}

std::string NewGuidText() {
    TBytes B = RandomBytes(16);
    B[6] = static_cast<std::uint8_t>((B[6] & 0x0F) | 0x40); // version 4
    B[8] = static_cast<std::uint8_t>((B[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hex digits, four dashes and the terminating null.
    char Text[37];
    std::snprintf(Text, sizeof Text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", B[0],
                  B[1], B[2], B[3], B[4], B[5], B[6], B[7], B[8], B[9], B[10], B[11], B[12], B[13],
                  B[14], B[15]);
    return Text;
}
