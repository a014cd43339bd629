// Certificate, key and identity loading from untrusted bytes: the input is
// loaded as a ".pem", a ".key" (paired with the ".pem" beside it) and a ".p12"
// file, and as Base64 text. Each load gives an object or raises EVarnelError;
// whatever loads must answer its descriptive queries.

#include "FuzzSupport.h"

#include "crypto/TCertLoader.h"
#include "platform/Error.h"

namespace {

// Every query the certificate list and the trust checks ask of a loaded file.
void Describe(const TOpenSSLCert& ACert) {
    (void)ACert.GetCurveName();
    (void)ACert.GetRawSignaturePartLength();
    (void)ACert.GetKeySummary();
    if (!ACert.HasCertificate())
        return;
    (void)ACert.GetCertificateBase64();
    (void)ACert.GetCertificateID();
    (void)ACert.GetDisplayName();
    (void)ACert.GetEmailAddress();
    (void)ACert.GetIssuerName();
    (void)ACert.GetRecipientLabel();
    (void)ACert.IsCurrentlyValid();
    (void)ACert.IsCA();
    (void)ACert.IsSelfSigned();
}

void LoadAndDescribe(const std::string& AFile) {
    try {
        TOpenSSLCertPtr Cert = TCertLoader::LoadFromFile(AFile, "varnel-fuzz");
        if (Cert)
            Describe(*Cert);
    } catch (const EVarnelError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    for (const char* Name : {"input.pem", "input.key", "input.p12"})
        LoadAndDescribe(WriteScratchFile(Name, AData, ASize));
    try {
        TOpenSSLCertPtr Cert = TCertLoader::LoadFromBase64(InputText(AData, ASize));
        if (Cert)
            Describe(*Cert);
    } catch (const EVarnelError&) {
    }
    return 0;
}
