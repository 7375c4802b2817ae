#pragma once

#include <QDateTime>
#include <QMetaType>

/**
 * @brief The active translation time of one calendar day: the day's first moment in the user's
 * time zone and the summed `duration` of the recorded sessions that ended within that day.
 *
 * A plain value, usable on any thread; identified by `date`.
 */
struct DailyUsagePoint {
    Q_GADGET
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(double seconds MEMBER seconds)

public:
    QDateTime date;
    double seconds = 0;

    friend bool operator==(const DailyUsagePoint &, const DailyUsagePoint &) = default;
};

Q_DECLARE_METATYPE(DailyUsagePoint)
