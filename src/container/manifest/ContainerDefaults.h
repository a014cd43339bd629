#pragma once

#include <cstdint>

// What a new container gets when its creator does not choose otherwise. The
// window, the command line and the self-test all start from these values.

// Plaintext bytes in each encrypted segment.
extern const std::int32_t DefaultSegmentSize;

// The security label: a classification word (see MapClassification), the
// comma-separated releasability and categories, and the originator.
extern const char* const DefaultClassification;
extern const char* const DefaultReleasability;
extern const char* const DefaultOriginator;
extern const char* const DefaultCategories;
