#pragma once

#include <cstdint>

// What a new container gets when its creator does not choose otherwise. The
// window, the command line and the self-test all start from these values.

// Plaintext bytes in each encrypted segment.
inline constexpr std::int32_t DefaultSegmentSize = 1048576;

// The security label: a classification word (see MapClassification), the
// comma-separated releasability and categories, and the originator.
inline constexpr const char* DefaultClassification = "UNCLASSIFIED";
inline constexpr const char* DefaultReleasability = "USA, FVEY";
inline constexpr const char* DefaultOriginator = "BEL";
inline constexpr const char* DefaultCategories = "TECHNICAL";
