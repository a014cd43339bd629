#pragma once

#include "platform/Bytes.h"

#include <string>

class TOpenSSLCert;

// The DEK on its way to and from one certificate holder, by the family of
// the holder's key.

// The DEK wrapped for ACert's holder: RSA-OAEP for RSA keys, an ephemeral
// ECDH agreement plus AES key wrap for EC keys (AEphemeralPublicKey set then,
// emptied otherwise).
TBytes WrapKeyForRecipient(const TOpenSSLCert& ACert, const TBytes& ADEK,
                           std::string& AEphemeralPublicKey);

// The DEK recovered with AKey's private key from the Base64 wrapped key and,
// for EC keys, the Base64 ephemeral public key. Raises "The decryption
// identity holds no private key." when AKey holds no key.
TBytes UnwrapKeyForRecipient(const TOpenSSLCert& AKey, const std::string& AWrappedKeyBase64,
                             const std::string& AEphemeralPublicKeyBase64);
