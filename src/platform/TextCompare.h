#pragma once

#include <algorithm>
#include <string_view>

// Manifest values (algorithm names, modes, kids, hashes, segment tags) and
// ZIP entry names compare without regard to ASCII letter case. Only A-Z fold:
// std::tolower would also fold other bytes under a non-UTF-8 locale.
inline bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
    auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [&](char X, char Y) { return Lower(X) == Lower(Y); });
}
