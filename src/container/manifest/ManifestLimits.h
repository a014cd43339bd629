#pragma once

#include "json/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// How large a manifest may be, so that reading one costs memory in proportion
// to the container and not to what a hostile manifest entry inflates to.

// A manifest holds one segment record of about 70 bytes per MiB of payload;
// everything else (label, access entries, signing certificate) fits in the
// margin, which leaves room for thousands of certificate entries.
inline constexpr std::uint64_t ManifestBytesPerPayloadMiB = 100;
inline constexpr std::uint64_t ManifestSizeMargin = 4ull << 20;

// Largest manifest text accepted beside a payload of APayloadSize bytes.
std::uint64_t ManifestSizeLimit(std::uint64_t APayloadSize);

// The writer never spends fewer than 3 bytes on a value (an empty text, array
// or object and its comma), so whatever it writes reads back; a manifest of
// real segments spends over 20. A text of bare numbers or nested one-item
// arrays ("pad":[0,0,...]) is refused at two thirds of its length, and no
// text may cost more than a few times its size.
inline constexpr std::size_t ManifestTextBytesPerValue = 3;
inline constexpr std::size_t ManifestValueAllowance = 4096;
std::size_t ManifestValueBudget(std::size_t ATextSize);

// Parses a manifest text within its value budget. Answers nothing when the
// text is not JSON; raises "Manifest JSON holds more values than its size
// allows (more than <budget> in <size> bytes)." when the budget runs out.
[[nodiscard]] std::optional<TJsonValue> ParseManifestJson(std::string_view AText);
