/*
 * Builds and opens manifest key access entries, each holding the data encryption key wrapped for
 * one way in. A password entry derives a 32-byte key-encryption key by PBKDF2-HMAC-SHA256 from the
 * password and a fresh 16-byte salt. It records the salt and iteration count, then AES-key-wraps
 * the key. A certificate entry wraps the key for the certificate's RSA or EC key and records its
 * kid and file name. SelectKeyAccessEntry picks the entry a caller's credential fits, and the Open
 * functions reverse the wrapping.
 */
#include "container/access/KeyAccess.h"

#include "container/manifest/SafeFileName.h"
#include "crypto/Base64.h"
#include "crypto/KeyTransport.h"
#include "crypto/Pbkdf2.h"
#include "crypto/Symmetric.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "platform/TextCompare.h"

namespace {

constexpr std::size_t PasswordKEKSize = 32;

// Passwords reach PBKDF2 as their UTF-8 bytes, on both sides.
TSecretBytes DerivePasswordKEK(const std::string& APassword, const TBytes& ASalt,
                               std::int32_t AIterations) {
    return Pbkdf2HmacSha256(APassword, ASalt, AIterations, PasswordKEKSize);
}

} // namespace

TRecipientKeyAccess MakePasswordEntry(const TBytes& ADEK, const std::string& APassword) {
    TRecipientKeyAccess Entry;
    Entry.accessMode = "pass";
    Entry.wrappingAlg = "PBES2-HS256+A256KW";
    Entry.p2c = PasswordIterations;
    // A new salt per entry gives each one its own key-encryption key; salt and count are stored so
    // opening can repeat the derivation.
    TBytes Salt = RandomBytes(16);
    Entry.p2s = BytesToBase64(Salt);
    TSecretBytes KEK = DerivePasswordKEK(APassword, Salt, PasswordIterations);
    TBytes Wrapped;
    // AES256KeyWrap reports failure through its result rather than raising, so it is turned into
    // an error here.
    if (!AES256KeyWrap(ADEK, KEK.get(), Wrapped))
        throw EVarnelError("Password key wrapping failed.");
    Entry.wrappedKey = BytesToBase64(Wrapped);
    return Entry;
}

TBytes OpenPasswordEntry(const TRecipientKeyAccess& AEntry, const std::string& APassword) {
    // The count is read from the entry; checking it first keeps an oversized count from starting
    // the derivation at all.
    if (AEntry.p2c > MaxPasswordIterations)
        throw EVarnelError("Password key derivation refused: the iteration count " +
                           std::to_string(AEntry.p2c) + " exceeds the limit of " +
                           std::to_string(MaxPasswordIterations) + ".");
    TSecretBytes KEK = DerivePasswordKEK(APassword, Base64ToBytes(AEntry.p2s), AEntry.p2c);
    TBytes DEK;
    // A wrong password and a damaged entry both fail the key unwrap's integrity check, so one
    // message covers both.
    if (!AES256KeyUnwrap(Base64ToBytes(AEntry.wrappedKey), KEK.get(), DEK))
        throw EVarnelError("Invalid Password or Corrupt Key Access Block.");
    return DEK;
}

std::string CertificateFileUrl(const TOpenSSLCert& ACert) {
    // Only the last path component is kept; for example, a certificate read from
    // /keys/recipient.pem gives "urn:file:recipient.pem".
    std::string Name = LastPathComponent(ACert.SourceFileName());
    if (Name.empty())
        throw EVarnelError("Certificate key access requires a local certificate filename.");
    if (HasForbiddenPathCharacter(Name))
        throw EVarnelError("Invalid characters in path");
    return "urn:file:" + Name;
}

TRecipientKeyAccess MakeCertificateEntry(const TOpenSSLCert& ACert, const TBytes& ADEK) {
    TRecipientKeyAccess Entry;
    Entry.accessMode = "cert";
    switch (ACert.KeyType()) {
    case TKeyFamily::ctRSA:
        Entry.wrappingAlg = "RSA-OAEP-256";
        break;
    case TKeyFamily::ctECC:
        Entry.wrappingAlg = "ECDH-ES+A256KW";
        break;
    default:
        // Other key families are refused before anything is wrapped or recorded.
        throw EVarnelError("Unsupported recipient certificate key type.");
    }
    Entry.url = CertificateFileUrl(ACert);
    Entry.kid = ACert.GetCertificateID();
    // WrapKeyForRecipient fills ephemeralPublicKey through its out parameter while producing the
    // wrapped bytes.
    Entry.wrappedKey = BytesToBase64(WrapKeyForRecipient(ACert, ADEK, Entry.ephemeralPublicKey));
    return Entry;
}

TBytes OpenCertificateEntry(const TRecipientKeyAccess& AEntry, const TOpenSSLCert& AKey) {
    // The kid is not compared here; matching the entry to the key happens in SelectKeyAccessEntry.
    return UnwrapKeyForRecipient(AKey, AEntry.wrappedKey, AEntry.ephemeralPublicKey);
}

std::optional<std::size_t> SelectKeyAccessEntry(const TVarnelManifest& AManifest,
                                                const TOpenSSLCert* ARecipientKey,
                                                const std::string& APassword) {
    const auto& Entries = AManifest.encryptionInformation.keyAccess;
    // Entries are scanned in manifest order, and the first that either credential fits is chosen.
    // A password selects the first "pass" entry without trying it, even when a certificate entry
    // matching the key comes later.
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        if (!APassword.empty() && SameTextIgnoringCase(Entries[I].accessMode, "pass"))
            return I;
        if (ARecipientKey && SameTextIgnoringCase(Entries[I].accessMode, "cert") &&
            SameTextIgnoringCase(Entries[I].kid, ARecipientKey->GetCertificateID()))
            return I;
    }
    // Nothing fits when neither a password nor a key was given, or when no entry matches them.
    return std::nullopt;
}
