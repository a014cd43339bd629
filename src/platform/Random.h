#pragma once

#include "platform/Bytes.h"

#include <cstddef>
#include <string>

// The one source of randomness: OpenSSL's RAND. A failing generator raises
// instead of handing out predictable bytes.
TBytes RandomBytes(std::size_t ACount);

// A random version-4 UUID in upper-case hexadecimal, 8-4-4-4-12, no braces.
std::string NewGuidText();
