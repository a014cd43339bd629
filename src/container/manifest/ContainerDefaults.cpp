/*
 * Gives the values a new container starts from: a 1 MiB segment size and its security label.
 */
#include "container/manifest/ContainerDefaults.h"

const std::int32_t DefaultSegmentSize = 1048576;

const char* const DefaultClassification = "UNCLASSIFIED";
const char* const DefaultReleasability = "USA, FVEY";
const char* const DefaultOriginator = "BEL";
const char* const DefaultCategories = "TECHNICAL";
