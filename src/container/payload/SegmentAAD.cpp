/*
 * Builds the fixed JSON text that every segment of a container authenticates, with the objectId
 * escaped into it and the whole canonicalised.
 */
#include "container/payload/SegmentAAD.h"

#include "crypto/TTDFCryptoEngine.h"

namespace {

void EscapeEach(std::string& AText, char ASpecial) {
    // The search resumes two past the insertion, skipping the new backslash and the special
    // character. For "a\b" the backslash at 1 is doubled and the search resumes at 3.
    for (std::size_t At = AText.find(ASpecial); At != std::string::npos;
         At = AText.find(ASpecial, At + 2))
        AText.insert(At, 1, '\\');
}

} // namespace

std::string JsonEscapeText(std::string_view AText) {
    std::string Escaped(AText);
    EscapeEach(Escaped, '\\');
    // Quotes are escaped after backslashes, so the backslash added before a quote is not doubled
    // again.
    EscapeEach(Escaped, '"');
    return Escaped;
}

TBytes BuildSegmentAAD(std::string_view AObjectId) {
    std::string Json = std::string("{\"aadProfile\":\"Varnel-segment-aad-v1\",\"objectId\":\"") +
                       JsonEscapeText(AObjectId) + "\",\"payloadUrl\":\"0.payload\"}";
    return TTDFCryptoEngine::GetCanonicalJSON(Json);
}
