/*
 * Builds a TSignerStatus for a manifest's root protection and turns it into report text or a
 * refusal. InspectSignerStatus verifies the certificate signature with no key and records a failed
 * verification in the status instead of raising. It hands a verified signer to
 * VerifiedSignerStatus, which asks the trust folder. An HMAC-protected root yields the default
 * status, whose Protection is already rpHMAC. SignerStatusText checks HMAC first, then validity,
 * then trust. RequireTrustedSigner raises for the HMAC and for any status that is not trusted.
 */
#include "container/manifest/SignerStatus.h"

#include "container/manifest/TVarnelManifest.h"
#include "crypto/LocalTrust.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/DisplayText.h"
#include "platform/Error.h"

namespace {

// "NAME (kid KID)", safe to show.
std::string SignerName(const TSignerStatus& AStatus) {
    // An empty display name is shown as "(unnamed)". Both name and kid come from the container, so
    // their control characters are escaped before they reach any report.
    const std::string Name = AStatus.Name.empty() ? "(unnamed)" : AStatus.Name;
    return EscapeControlCharacters(Name) + " (kid " + EscapeControlCharacters(AStatus.Kid) + ")";
}

} // namespace

TSignerStatus VerifiedSignerStatus(const TOpenSSLCert* ASigner, const std::string& ATrustFolder) {
    TSignerStatus Status;
    // A null signer stands for an HMAC-protected root, so the default status is returned: rpHMAC,
    // not valid, not trusted.
    if (!ASigner)
        return Status;
    Status.Protection = TRootProtection::rpSignature;
    Status.Name = ASigner->GetDisplayName();
    Status.Kid = ASigner->GetCertificateID();
    // Reaching here means the signature already verified; trust is a separate question, answered
    // by the trust folder below.
    Status.SignatureValid = true;
    const TSignerTrust Trust = ClassifySignerCertificate(*ASigner, ATrustFolder);
    Status.Trusted = Trust.Trusted;
    Status.TrustReason = Trust.Reason;
    return Status;
}

TSignerStatus InspectSignerStatus(const TVarnelManifest& AManifest,
                                  const std::string& AManifestText,
                                  const std::string& ATrustFolder) {
    const TRootSignature& Signature = AManifest.rootSignature;
    // The HMAC needs the container's key, which this function does not have, so the status reports
    // the root as HMAC-only without checking it.
    if (RootProtectionOf(Signature) == TRootProtection::rpHMAC)
        return {};
    TOpenSSLCertPtr Signer;
    try {
        // The signing input is built from the raw manifest text, not from the parsed object.
        Signer = VerifyRootSignature(Signature, BuildSigningInput(AManifestText));
    } catch (const EVarnelError& E) {
        // A failed signature is reported, not raised. The certificate claimed in x5c is loaded
        // again only to name the signer. When x5c holds no certificate, the name is empty and the
        // manifest's kid is used. SignatureValid and Trusted stay false.
        TSignerStatus Status;
        Status.Protection = TRootProtection::rpSignature;
        const TOpenSSLCertPtr Claimed = TCertLoader::LoadFromBase64(Signature.x5c);
        Status.Name = Claimed->HasCertificate() ? Claimed->GetDisplayName() : "";
        Status.Kid = Claimed->HasCertificate() ? Claimed->GetCertificateID() : Signature.kid;
        Status.SignatureProblem = E.what();
        // RequireTrustedSigner quotes this reason, because an invalid signature also leaves
        // Trusted false.
        Status.TrustReason = "the signature is not valid";
        return Status;
    }
    return VerifiedSignerStatus(Signer.get(), ATrustFolder);
}

std::string SignerStatusText(const TSignerStatus& AStatus) {
    if (AStatus.Protection == TRootProtection::rpHMAC)
        return "none (HMAC only; anyone who can open this container could have set its label)";
    if (!AStatus.SignatureValid)
        return SignerName(AStatus) +
               ", signature not valid: " + EscapeControlCharacters(AStatus.SignatureProblem);
    if (AStatus.Trusted)
        return SignerName(AStatus) + ", trusted";
    return SignerName(AStatus) + ", not trusted: " + AStatus.TrustReason;
}

std::string SignerStatusLine(const TSignerStatus& AStatus) {
    return "Signer: " + SignerStatusText(AStatus);
}

void RequireTrustedSigner(const TSignerStatus& AStatus) {
    if (AStatus.Protection == TRootProtection::rpHMAC)
        throw EVarnelError("A trusted signer is required, but the container has none: its "
                           "manifest is protected by an HMAC only.");
    // An invalid signature lands here too, since only VerifiedSignerStatus sets Trusted.
    if (!AStatus.Trusted)
        throw EVarnelError("A trusted signer is required, but " + SignerName(AStatus) +
                           " is not trusted: " + AStatus.TrustReason + ".");
}
