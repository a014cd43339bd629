#include "container/manifest/Timestamp.h"

#include <cstdio>
#include <ctime>

std::string FormatUtcTimestamp(std::chrono::system_clock::time_point AMoment) {
    // The clock already counts UTC, so no zone offset is involved.
    std::time_t Seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(AMoment));
    std::tm Utc{};
    gmtime_r(&Seconds, &Utc);
    char Text[64];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02dT%02d:%02d:%02dZ", Utc.tm_year + 1900,
                  Utc.tm_mon + 1, Utc.tm_mday, Utc.tm_hour, Utc.tm_min, Utc.tm_sec);
    return Text;
}
