#pragma once

#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// PBKDF2-HMAC-SHA256 (RFC 8018) of APassword's bytes under ASalt, AIterations
// rounds, ALength bytes long. Raises "Password key derivation failed." when
// OpenSSL refuses.
TSecretBytes Pbkdf2HmacSha256(std::string_view APassword, const TBytes& ASalt,
                              std::int32_t AIterations, std::size_t ALength);
