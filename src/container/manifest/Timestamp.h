#pragma once

#include <chrono>
#include <string>

// "YYYY-MM-DDThh:mm:ssZ" in UTC, fractions of a second dropped.
std::string FormatUtcTimestamp(std::chrono::system_clock::time_point AMoment);
