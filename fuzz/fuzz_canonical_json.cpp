// Canonical JSON: any text either canonicalises or raises EVarnelError, and
// the canonical form is its own canonical form.

#include "FuzzSupport.h"

#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    TBytes Canonical;
    try {
        Canonical = TTDFCryptoEngine::GetCanonicalJSON(InputText(AData, ASize));
    } catch (const EVarnelError&) {
        return 0;
    }
    std::string CanonicalText(Canonical.begin(), Canonical.end());
    TBytes Again;
    try {
        Again = TTDFCryptoEngine::GetCanonicalJSON(CanonicalText);
    } catch (const EVarnelError& AError) {
        FuzzFailure("canonical output is refused: " + std::string(AError.what()) + ": " +
                    CanonicalText);
    }
    if (Again != Canonical)
        FuzzFailure("canonical output is not a fixed point: " + CanonicalText + " -> " +
                    std::string(Again.begin(), Again.end()));
    return 0;
}
