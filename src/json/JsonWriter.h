#pragma once

#include "json/JsonValue.h"

#include <optional>
#include <string>
#include <string_view>

// Appends AUtf8 as a pure-ASCII JSON string with its quotation marks: '"' and
// '\' escaped with a backslash, U+0008/09/0A/0C/0D as \b \t \n \f \r, every
// other UTF-16 code unit below U+0020 or above U+007F as \uXXXX (upper-case
// hex, one escape per surrogate), everything else (including '/' and U+007F)
// as itself. Answers false, leaving AOut unspecified, when AUtf8 is not
// well-formed UTF-8.
[[nodiscard]] bool AppendAsciiJsonString(std::string& AOut, std::string_view AUtf8);

// The value as compact JSON (no whitespace at all) with strings written by
// AppendAsciiJsonString, members and items in stored order, numbers as
// stored. Nothing when a string is not well-formed UTF-8.
[[nodiscard]] std::optional<std::string> WriteCompactAsciiJson(const TJsonValue& AValue);
