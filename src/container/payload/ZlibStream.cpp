/*
 * Prefers the stream's own message, falling back to zlib's generic text.
 */
#include "container/payload/ZlibStream.h"

std::string ZlibErrorText(const z_stream& AStream, int ACode) {
    return AStream.msg != nullptr ? AStream.msg : zError(ACode);
}
