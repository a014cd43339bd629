#include "app/ReviewDate.h"

#include <QDateTime>

std::chrono::system_clock::time_point ReviewDateFrom(std::chrono::system_clock::time_point ANow) {
    using namespace std::chrono;
    const auto Millis = duration_cast<milliseconds>(ANow.time_since_epoch()).count();
    // Months are counted on the local calendar; QDate::addMonths keeps the
    // day where it exists and clamps it to the month's end otherwise.
    const QDateTime Local = QDateTime::fromMSecsSinceEpoch(Millis).toLocalTime();
    const QDateTime Review(Local.date().addMonths(12), Local.time(), Qt::LocalTime);
    return system_clock::time_point(milliseconds(Review.toMSecsSinceEpoch()));
}
