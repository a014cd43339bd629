#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

// Manifest values (algorithm names, modes, kids, hashes) compare without
// regard to ASCII letter case on the decrypt side.
inline bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}
