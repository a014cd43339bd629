#pragma once

#include <chrono>
#include <functional>

// The one clock of the system. Tests may pin it to check time formats
// without sleeping.
using TClockFunction = std::function<std::chrono::system_clock::time_point()>;

std::chrono::system_clock::time_point NowUtc();
void SetClockForTesting(TClockFunction AClock); // an empty function restores the real clock

// Offset of the local time zone from UTC at the given moment, in minutes.
int LocalUtcOffsetMinutes(std::chrono::system_clock::time_point AMoment);
