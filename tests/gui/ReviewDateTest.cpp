// The review date handed to the core: twelve calendar months on the local
// calendar, the day clamped to the end of a shorter month, the time kept.
#include "GuiTestMain.h"

#include "app/ReviewDate.h"

#include <QDateTime>
#include <QTest>

#include <chrono>

namespace {
// Goes through milliseconds since the epoch, so Noon keeps its 789 ms.
std::chrono::system_clock::time_point AtLocal(const QDateTime& ALocal) {
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(ALocal.toMSecsSinceEpoch()));
}

// Truncates to whole milliseconds and reads the instant back as local time, so the comparison
// happens on the local calendar.
QDateTime ToLocal(std::chrono::system_clock::time_point AMoment) {
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(
        duration_cast<milliseconds>(AMoment.time_since_epoch()).count());
}
} // namespace

class TReviewDateTest : public QObject {
    Q_OBJECT
private slots:
    void TwelveMonthsLater_data() {
        QTest::addColumn<QDateTime>("Now");
        QTest::addColumn<QDateTime>("Expected");
        const QTime Noon(12, 34, 56, 789);
        QTest::newRow("ordinary day")
            << QDateTime(QDate(2025, 3, 14), Noon) << QDateTime(QDate(2026, 3, 14), Noon);
        // 2025 has no 29 February, so the day is clamped to 28, and 12:34:56.789 is kept.
        QTest::newRow("29 February becomes 28 February")
            << QDateTime(QDate(2024, 2, 29), Noon) << QDateTime(QDate(2025, 2, 28), Noon);
        QTest::newRow("into a leap year keeps the day")
            << QDateTime(QDate(2023, 2, 28), Noon) << QDateTime(QDate(2024, 2, 28), Noon);
        QTest::newRow("last day of the year") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))
                                              << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    }

    void TwelveMonthsLater() {
        QFETCH(QDateTime, Now);
        QFETCH(QDateTime, Expected);
        // The round trip is local time, then a time point, then ReviewDateFrom, then local time
        // again, compared with the expected wall-clock value.
        QCOMPARE(ToLocal(ReviewDateFrom(AtLocal(Now))), Expected);
    }
};

VARNEL_GUI_TEST(TReviewDateTest);
#include "ReviewDateTest.moc"
