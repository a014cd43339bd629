#pragma once

#include "platform/Bytes.h"

#include <string>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet, "=" padding), always on one line.
std::string BytesToBase64(const TBytes& AData);

// Decodes standard Base64. Characters outside the alphabet (line breaks,
// spaces, anything else) are skipped; decoding stops at the first "=".
TBytes Base64ToBytes(std::string_view AText);
