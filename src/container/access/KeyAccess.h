#pragma once

#include "container/manifest/TVarnelManifest.h"
#include "platform/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>

class TOpenSSLCert;

// Iteration count written into password entries.
inline constexpr std::int32_t PasswordIterations = 100000;
// Counts above this would keep a reader busy for hours; such entries are refused.
inline constexpr std::int32_t MaxPasswordIterations = 10000000;

// A "pass" entry wrapping ADEK under a PBKDF2-HMAC-SHA256 key of APassword.
TRecipientKeyAccess MakePasswordEntry(const TBytes& ADEK, const std::string& APassword);

// Recovers the DEK from a "pass" entry; raises "Invalid Password or Corrupt
// Key Access Block." for a wrong password or a damaged entry.
TBytes OpenPasswordEntry(const TRecipientKeyAccess& AEntry, const std::string& APassword);

// "urn:file:" and the certificate's file name.
std::string CertificateFileUrl(const TOpenSSLCert& ACert);

// A "cert" entry for one recipient certificate: the DEK wrapped for its holder
// (WrapKeyForRecipient).
TRecipientKeyAccess MakeCertificateEntry(const TOpenSSLCert& ACert, const TBytes& ADEK);

// Recovers the DEK from a certificate entry with the holder's private key.
TBytes OpenCertificateEntry(const TRecipientKeyAccess& AEntry, const TOpenSSLCert& AKey);

// Index of the first entry the caller can open: a "pass" entry when a
// password is given, or a "cert" entry whose kid is ARecipientKey's.
[[nodiscard]] std::optional<std::size_t> SelectKeyAccessEntry(const TVarnelManifest& AManifest,
                                                              const TOpenSSLCert* ARecipientKey,
                                                              const std::string& APassword);
