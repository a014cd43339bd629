#pragma once

#include "json/JsonValue.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

// Deepest nesting of arrays and objects the parser accepts. Real documents
// stay far below it; it keeps hostile input from exhausting the stack.
inline constexpr int MaxJsonDepth = 128;

// Parses one JSON text (RFC 8259, UTF-8): optional whitespace, one value,
// optional whitespace, nothing else. Answers nothing when the text is not
// such JSON, when it is not well-formed UTF-8, when a string escapes a lone
// surrogate, when an object repeats a member name or when nesting is deeper
// than MaxJsonDepth. Never throws for bad input.
[[nodiscard]] std::optional<TJsonValue> ParseJson(std::string_view AText);

// How many values (of any kind; member names do not count) one parse may
// create. Readers of untrusted documents derive it from the text's size, so
// the tree they get stays within a known multiple of the text.
struct TJsonBudget {
    std::size_t MaxValues = std::numeric_limits<std::size_t>::max();
    bool Exhausted = false; // set when the text held more values
};

// As above, and also answers nothing, setting ABudget.Exhausted, as soon as
// the text holds more values than ABudget allows.
[[nodiscard]] std::optional<TJsonValue> ParseJson(std::string_view AText, TJsonBudget& ABudget);
