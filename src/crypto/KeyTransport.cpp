/*
 * Moves a data-encryption key to and from one certificate holder through TTDFCryptoEngine.
 * Wrapping picks RSA encryption or an ephemeral ECDH agreement followed by AES key wrap, by the
 * certificate's key family. Unwrapping hands both Base64 parts and the private key to the engine
 * in one call.
 */
#include "crypto/KeyTransport.h"

#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"

TBytes WrapKeyForRecipient(const TOpenSSLCert& ACert, const TBytes& ADEK,
                           std::string& AEphemeralPublicKey) {
    // Emptied first so that the RSA path returns it empty.
    AEphemeralPublicKey.clear();
    switch (ACert.KeyType()) {
    case TKeyFamily::ctRSA:
        return TTDFCryptoEngine::RSAEncrypt(ACert.PKey(), ADEK);
    case TKeyFamily::ctECC: {
        TPkeyPtr Ephemeral =
            TTDFCryptoEngine::GenerateEphemeralKeyPair(ACert.GetCurveName(), AEphemeralPublicKey);
        if (!Ephemeral)
            throw EVarnelError("ECC ephemeral key generation failed.");
        TSecretBytes Secret(TTDFCryptoEngine::DeriveSharedSecret(Ephemeral.get(), ACert.PKey()));
        return TTDFCryptoEngine::EncryptAESKeyWrap(Secret.get(), ADEK);
    }
    default:
        throw EVarnelError("Unsupported certificate key type for recipient wrapping.");
    }
}

TBytes UnwrapKeyForRecipient(const TOpenSSLCert& AKey, const std::string& AWrappedKeyBase64,
                             const std::string& AEphemeralPublicKeyBase64) {
    if (!AKey.PKey())
        throw EVarnelError("The decryption identity holds no private key.");
    return TTDFCryptoEngine::UnwrapKey(AWrappedKeyBase64, AEphemeralPublicKeyBase64, AKey.PKey());
}
