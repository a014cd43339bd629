#pragma once

#include <chrono>

// The review date recorded with a new container: the local date and time of
// ANow twelve calendar months later, the day lowered to the target month's
// last day where that month is shorter (29 February -> 28 February).
std::chrono::system_clock::time_point ReviewDateFrom(std::chrono::system_clock::time_point ANow);
