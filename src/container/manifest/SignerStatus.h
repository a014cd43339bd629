#pragma once

#include "container/manifest/ManifestProtection.h"

#include <string>

class TOpenSSLCert;
class TVarnelManifest;

// Who signed a manifest and whether the trust folder vouches for the signer;
// what decryption, inspection and the window report about a container's root.
struct TSignerStatus {
    TRootProtection Protection = TRootProtection::rpHMAC;
    // The rest describes the certificate signature; unused for the HMAC.
    std::string Name; // display name of the certificate in "x5c", as stored
    std::string Kid;  // its certificate ID; the manifest's "kid" when "x5c" is unreadable
    bool SignatureValid = false;
    std::string SignatureProblem; // the verification's message, when not valid
    bool Trusted = false;         // valid and vouched for by the trust folder
    std::string TrustReason;      // why not, when not trusted
};

// The status of a root already verified: ASigner is the certificate the
// signature verified with, null for the HMAC.
TSignerStatus VerifiedSignerStatus(const TOpenSSLCert* ASigner, const std::string& ATrustFolder);

// Verifies the root signature of a manifest read from AManifestText with no
// key at all and classifies its signer; a signature that does not verify is
// reported in the status, not raised. The HMAC cannot be checked without the
// container's key and is reported as such.
TSignerStatus InspectSignerStatus(const TVarnelManifest& AManifest,
                                  const std::string& AManifestText,
                                  const std::string& ATrustFolder);

// "NAME (kid KID), trusted", "NAME (kid KID), not trusted: REASON",
// "NAME (kid KID), signature not valid: MESSAGE" or, for the HMAC, "none (HMAC
// only; ...)"; texts from the container with their control characters escaped.
std::string SignerStatusText(const TSignerStatus& AStatus);

// "Signer: " followed by SignerStatusText: the line decryption reports.
std::string SignerStatusLine(const TSignerStatus& AStatus);

// Raises unless the manifest is signed by a trusted signer.
void RequireTrustedSigner(const TSignerStatus& AStatus);
