/*
 * Provides a process-wide UTC clock whose source tests can replace, and the local zone's offset
 * from UTC.
 */
#include "platform/Clock.h"

#include <ctime>

namespace {
// A function-local static shared by NowUtc and SetClockForTesting, and initialised on first use.
TClockFunction& ClockOverride() {
    static TClockFunction Override;
    return Override;
}
} // namespace

std::chrono::system_clock::time_point NowUtc() {
    if (ClockOverride())
        return ClockOverride()();
    return std::chrono::system_clock::now();
}

void SetClockForTesting(TClockFunction AClock) {
    ClockOverride() = std::move(AClock);
}

int LocalUtcOffsetMinutes(std::chrono::system_clock::time_point AMoment) {
    std::time_t T = std::chrono::system_clock::to_time_t(AMoment);
    std::tm Local{};
    localtime_r(&T, &Local);
    // tm_gmtoff is in seconds and includes daylight saving at that moment; for example, 3600 gives
    // 60.
    return static_cast<int>(Local.tm_gmtoff / 60);
}
