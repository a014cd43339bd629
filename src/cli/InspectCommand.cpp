/*
 * Shows a container's manifest without decrypting it: RunInspect reads the manifest text once,
 * parses it and checks the root signature against the trust folder. It then prints either the
 * stored JSON with an added "signerStatus" member, or aligned rows of labelled values. Every text
 * taken from the container is escaped before it is printed, in both forms, so it stays on its
 * line. For an HMAC-protected root, neither form names a signer.
 */
#include "cli/CliIdentities.h"
#include "cli/Commands.h"

#include "container/manifest/LabelText.h"
#include "container/manifest/ManifestLimits.h"
#include "container/manifest/SignerStatus.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/zip/ReadManifestText.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "crypto/TCertLoader.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/DisplayText.h"
#include "platform/Error.h"
#include "json/JsonWriter.h"

#include <iomanip>

namespace {

// Every value shown comes from the container or names it; escaped, each stays
// on its one line.
void Row(std::ostream& AOut, const std::string& AName, const std::string& AValue) {
    // The name and its colon are padded to 16 columns; "Object id:" is ten characters, so six
    // spaces follow it. std::left stays set on AOut afterwards.
    AOut << "  " << std::left << std::setw(16) << AName + ":" << EscapeControlCharacters(AValue)
         << "\n";
}

void PrintKeyAccess(std::ostream& AOut, const TVarnelManifest& AManifest) {
    const auto& Entries = AManifest.encryptionInformation.keyAccess;
    // One entry prints "1 entry", and zero prints "0 entries".
    AOut << "Key access (" << Entries.size() << (Entries.size() == 1 ? " entry" : " entries")
         << "):\n";
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        const TRecipientKeyAccess& E = Entries[I];
        // Fields are joined by two spaces. The kid, the iteration count and the URL appear only
        // when present, and a p2c of 0 counts as absent. Entries are numbered from 1.
        std::string Line = E.accessMode + "  " + E.wrappingAlg;
        if (!E.kid.empty())
            Line += "  kid " + E.kid;
        if (E.p2c != 0)
            Line += "  (" + std::to_string(E.p2c) + " iterations)";
        if (!E.url.empty())
            Line += "  " + E.url;
        AOut << "  " << I + 1 << ". " << EscapeControlCharacters(Line) << "\n";
    }
}

// The signer as named by the certificate in "x5c", whether or not the
// signature verifies.
std::string SignerOf(const TRootSignature& ASignature) {
    // Only the certificate's name is read here; whether the signature verifies is reported
    // separately from AStatus.
    if (ASignature.x5c.empty())
        return "no signing certificate";
    try {
        return TCertLoader::LoadFromBase64(ASignature.x5c)->GetDisplayName();
    } catch (const EVarnelError& E) {
        return std::string("unreadable signing certificate: ") + E.what();
    }
}

std::string TrustText(const TSignerStatus& AStatus) {
    return AStatus.Trusted ? "trusted" : "not trusted: " + AStatus.TrustReason;
}

// The HMAC branch never names a signer: whatever "x5c" and "kid" hold, the
// root is bound to nobody.
void PrintRootSignature(std::ostream& AOut, const TRootSignature& ASignature,
                        const TSignerStatus& AStatus) {
    AOut << "Root signature:\n";
    Row(AOut, "Algorithm", ASignature.alg);
    // For HMAC, the algorithm and the status summary are the only rows; kid, signature and trust
    // rows are left out.
    if (AStatus.Protection == TRootProtection::rpHMAC) {
        Row(AOut, "Signer", SignerStatusText(AStatus));
        return;
    }
    Row(AOut, "Signer", SignerOf(ASignature));
    Row(AOut, "Signer kid", ASignature.kid.empty() ? "(none)" : ASignature.kid);
    Row(AOut, "Signature",
        AStatus.SignatureValid ? "valid" : "not valid: " + AStatus.SignatureProblem);
    Row(AOut, "Trust", TrustText(AStatus));
}

// The same findings for --json. Texts are escaped as in the text output.
TJsonValue SignerStatusJson(const TRootSignature& ASignature, const TSignerStatus& AStatus) {
    const auto Text = [](const std::string& AValue) {
        return TJsonValue::String(EscapeControlCharacters(AValue));
    };
    TJsonValue Json = TJsonValue::Object();
    Json.Add("algorithm", Text(ASignature.alg));
    // Mirrors the text form: an HMAC root gets a null "signer" and only a summary.
    if (AStatus.Protection == TRootProtection::rpHMAC) {
        Json.Add("protection", TJsonValue::String("HMAC"));
        Json.Add("signer", TJsonValue::Null());
        Json.Add("summary", Text(SignerStatusText(AStatus)));
        return Json;
    }
    Json.Add("protection", TJsonValue::String("signature"));
    // Unlike the text form, which reads the name from "x5c", the signer name here comes from the
    // signer status.
    Json.Add("signer", Text(AStatus.Name));
    Json.Add("kid", Text(AStatus.Kid));
    Json.Add("signatureValid", TJsonValue::Boolean(AStatus.SignatureValid));
    if (!AStatus.SignatureValid)
        Json.Add("signatureProblem", Text(AStatus.SignatureProblem));
    Json.Add("trusted", TJsonValue::Boolean(AStatus.Trusted));
    if (!AStatus.Trusted)
        Json.Add("trustReason", Text(AStatus.TrustReason));
    Json.Add("summary", Text(SignerStatusText(AStatus)));
    return Json;
}

// The stored manifest as compact JSON (control characters only ever as
// escapes) with the signer's status as its last member.
std::string ManifestJsonWithStatus(const std::string& AManifestText,
                                   const TRootSignature& ASignature, const TSignerStatus& AStatus) {
    // The stored text is parsed again rather than serialising M, so the output carries the
    // manifest's members as stored.
    std::optional<TJsonValue> Root = ParseManifestJson(AManifestText);
    if (!Root || !Root->IsObject())
        throw EVarnelError("Manifest JSON root is not an object.");
    // Removed first, so a manifest that already holds a "signerStatus" member shows the computed
    // status, not its own.
    Root->Remove("signerStatus");
    Root->Add("signerStatus", SignerStatusJson(ASignature, AStatus));
    std::optional<std::string> Text = WriteCompactAsciiJson(*Root);
    if (!Text)
        throw EVarnelError("Manifest JSON root is not an object.");
    // The writer escapes every control but DEL, which can only stand inside a
    // string here.
    std::string Shown;
    for (char C : *Text)
        Shown += C == '\x7F' ? std::string("\\u007F") : std::string(1, C);
    return Shown;
}

} // namespace

int RunInspect(const TCommandLine& ACommand, std::ostream& AOut) {
    TZipReader Archive(ACommand.Operand);
    std::string Text = ReadManifestText(Archive);
    TVarnelManifest M = TVarnelManifest::FromJson(Text);
    // The status is worked out once and used by both the JSON and the text output.
    const TSignerStatus Status = InspectSignerStatus(M, Text, TrustFolderOf(ACommand));
    // JSON output returns here, before any of the text rows are printed.
    if (ACommand.Has(InspectOptions::Json)) {
        AOut << ManifestJsonWithStatus(Text, M.rootSignature, Status) << "\n";
        return 0;
    }
    AOut << "Container: " << EscapeControlCharacters(ACommand.Operand) << "\n";
    Row(AOut, "Object id", M.objectId);
    Row(AOut, "Profile", M.tdf_spec_version);
    Row(AOut, "Created", M.createdAt);
    AOut << "Protected file:\n";
    Row(AOut, "Name", M.payload.source.fileName);
    Row(AOut, "MIME type",
        M.payload.source.mimeType.empty() ? "(none)" : M.payload.source.mimeType);
    Row(AOut, "Size", std::to_string(M.payload.source.fileSize) + " bytes");
    // The count is the number of entries in the manifest's segment integrity list.
    Row(AOut, "Segments", std::to_string(M.encryptionInformation.segmentIntegrity.segments.size()));
    Row(AOut, "Metadata", M.metadata ? "stored unencrypted as 0.metadata" : "(none)");
    AOut << "Security label:\n";
    Row(AOut, "Classification", DescribeClassification(M.oLABEL.class_));
    Row(AOut, "Releasability", JoinLabelList(M.oLABEL.rel));
    Row(AOut, "Categories", JoinLabelList(M.oLABEL.cat));
    Row(AOut, "Originator", M.oLABEL.org);
    PrintKeyAccess(AOut, M);
    PrintRootSignature(AOut, M.rootSignature, Status);
    return 0;
}
