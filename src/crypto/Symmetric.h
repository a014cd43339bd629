#pragma once

#include "platform/Bytes.h"

// Whole-message AES primitives. They never raise: they answer true or false,
// and the caller turns false into its own message. On false every output is
// empty. OpenSSL errors raised inside a failed call are dropped from the
// thread's queue so that a later report does not name a stale cause.

// AES-256-GCM with a 32-byte key and a 12-byte IV; the tag is 16 bytes.
[[nodiscard]] bool AES256GCMEncrypt(const TBytes& APlaintext, const TBytes& AKey, const TBytes& AIV,
                                    const TBytes& AAAD, TBytes& ACiphertext, TBytes& ATag);

// False for wrong lengths (key 32, IV 12, tag 16) and when the tag does not verify.
[[nodiscard]] bool AES256GCMDecrypt(const TBytes& ACiphertext, const TBytes& AKey,
                                    const TBytes& AIV, const TBytes& AAAD, const TBytes& ATag,
                                    TBytes& APlaintext);

// RFC 3394 key wrap under a 32-byte KEK with the default initial value.
// The key data must be a multiple of 8 bytes and at least 16 bytes long.
[[nodiscard]] bool AES256KeyWrap(const TBytes& AKeyData, const TBytes& AKEK, TBytes& AWrapped);

// False for wrong lengths, a wrong KEK or altered wrapped data.
[[nodiscard]] bool AES256KeyUnwrap(const TBytes& AWrapped, const TBytes& AKEK, TBytes& AKeyData);
