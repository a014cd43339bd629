/*
 * Computes the size limits that bound manifest reading. It also parses manifest text against a
 * value budget scaled to the text's length.
 */
#include "container/manifest/ManifestLimits.h"

#include "platform/Error.h"
#include "json/JsonParser.h"

#include <string>

std::uint64_t ManifestSizeLimit(std::uint64_t APayloadSize) {
    constexpr std::uint64_t MiB = 1ull << 20;
    // Rounds up to whole MiB. A 1-byte payload counts as 1 MiB, giving a limit of 4 MiB plus 100
    // bytes, while an empty payload gets the margin alone.
    const std::uint64_t PayloadMiB = APayloadSize / MiB + (APayloadSize % MiB != 0);
    return ManifestSizeMargin + PayloadMiB * ManifestBytesPerPayloadMiB;
}

std::size_t ManifestValueBudget(std::size_t ATextSize) {
    // For example, a 30000-byte text may hold 4096 + 10000 = 14096 values.
    return ManifestValueAllowance + ATextSize / ManifestTextBytesPerValue;
}

std::optional<TJsonValue> ParseManifestJson(std::string_view AText) {
    TJsonBudget Budget{ManifestValueBudget(AText.size())};
    std::optional<TJsonValue> Root = ParseJson(AText, Budget);
    // Exhaustion is checked before parse success is. An over-budget text therefore raises instead
    // of answering nothing.
    if (Budget.Exhausted)
        throw EVarnelError("Manifest JSON holds more values than its size allows (more than " +
                           std::to_string(Budget.MaxValues) + " in " +
                           std::to_string(AText.size()) + " bytes).");
    return Root;
}
