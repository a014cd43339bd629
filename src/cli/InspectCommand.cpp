#include "cli/Commands.h"

#include "container/manifest/LabelText.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/zip/ReadManifestText.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "crypto/TCertLoader.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/Error.h"

#include <iomanip>

namespace {

std::string Join(const std::vector<std::string>& AItems) {
    std::string Text;
    for (const auto& Item : AItems)
        Text += (Text.empty() ? "" : ", ") + Item;
    return Text.empty() ? "(none)" : Text;
}

// "S (SECRET)"; a code without a name is shown as stored.
std::string ClassificationText(const std::string& ACode) {
    std::string_view Name = ClassificationName(ACode);
    return Name.empty() ? ACode : ACode + " (" + std::string(Name) + ")";
}

void Row(std::ostream& AOut, const std::string& AName, const std::string& AValue) {
    AOut << "  " << std::left << std::setw(16) << AName + ":" << AValue << "\n";
}

void PrintKeyAccess(std::ostream& AOut, const TVarnelManifest& AManifest) {
    const auto& Entries = AManifest.encryptionInformation.keyAccess;
    AOut << "Key access (" << Entries.size() << (Entries.size() == 1 ? " entry" : " entries")
         << "):\n";
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        const TRecipientKeyAccess& E = Entries[I];
        AOut << "  " << I + 1 << ". " << E.accessMode << "  " << E.wrappingAlg;
        if (!E.kid.empty())
            AOut << "  kid " << E.kid;
        if (E.p2c != 0)
            AOut << "  (" << E.p2c << " iterations)";
        if (!E.url.empty())
            AOut << "  " << E.url;
        AOut << "\n";
    }
}

// The signer as named by the certificate in "x5c". Reading it is not
// verifying it: inspect never checks a signature.
std::string SignerOf(const TRootSignature& ASignature) {
    if (ASignature.x5c.empty())
        return "no signing certificate";
    try {
        return TCertLoader::LoadFromBase64(ASignature.x5c)->GetDisplayName();
    } catch (const EVarnelError& E) {
        return std::string("unreadable signing certificate: ") + E.what();
    }
}

void PrintRootSignature(std::ostream& AOut, const TRootSignature& ASignature) {
    AOut << "Root signature:\n";
    Row(AOut, "Algorithm", ASignature.alg);
    if (ASignature.alg == "HS256")
        return;
    Row(AOut, "Signer", SignerOf(ASignature));
    Row(AOut, "Signer kid", ASignature.kid.empty() ? "(none)" : ASignature.kid);
}

} // namespace

int RunInspect(const TCommandLine& ACommand, std::ostream& AOut) {
    TZipReader Archive(ACommand.Operand);
    std::string Text = ReadManifestText(Archive);
    if (ACommand.Has(InspectOptions::Json)) {
        AOut << Text << "\n";
        return 0;
    }
    TVarnelManifest M = TVarnelManifest::FromJson(Text);
    AOut << "Container: " << ACommand.Operand << "\n";
    Row(AOut, "Object id", M.objectId);
    Row(AOut, "Profile", M.tdf_spec_version);
    Row(AOut, "Created", M.createdAt);
    AOut << "Protected file:\n";
    Row(AOut, "Name", M.payload.source.fileName);
    Row(AOut, "MIME type",
        M.payload.source.mimeType.empty() ? "(none)" : M.payload.source.mimeType);
    Row(AOut, "Size", std::to_string(M.payload.source.fileSize) + " bytes");
    Row(AOut, "Segments", std::to_string(M.encryptionInformation.segmentIntegrity.segments.size()));
    Row(AOut, "Metadata", M.metadata ? "stored unencrypted as 0.metadata" : "(none)");
    AOut << "Security label:\n";
    Row(AOut, "Classification", ClassificationText(M.oLABEL.class_));
    Row(AOut, "Releasability", Join(M.oLABEL.rel));
    Row(AOut, "Categories", Join(M.oLABEL.cat));
    Row(AOut, "Originator", M.oLABEL.org);
    PrintKeyAccess(AOut, M);
    PrintRootSignature(AOut, M.rootSignature);
    return 0;
}
