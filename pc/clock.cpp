// The host's clock, and the virtual clock that moves only when the machine waits.
#include "pc/clock.h"

#include <ctime>

namespace pc {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int64_t year, int month, int day) {
    // Years here start in March, so January and February belong to the year before and a leap day
    // falls at the year's end.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1
    // becomes -400 / 400 = -1.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: April, m = 1,
    // gives 31.
    int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t day_of_era = days - era * 146097;
    // Taking out the leap days leaves years of 365 days. The last term matters on day 146096, the
    // era's final leap day, which would otherwise give year 400 instead of 399.
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_index = (5 * day_of_year + 2) / 153;
    day = int(day_of_year - (153 * month_index + 2) / 5 + 1);
    month = int(month_index < 10 ? month_index + 3 : month_index - 9);
    year = int(year_of_era + era * 400 + (month <= 2));
}

constexpr int64_t seconds_per_day = 86400;

}  // namespace

Nanos RealClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(ts.tv_sec) * nanos_per_second + ts.tv_nsec;
}

LocalDateTime RealClock::local_time() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    return LocalDateTime{parts.tm_year + 1900,
                         parts.tm_mon + 1,
                         parts.tm_mday,
                         parts.tm_hour,
                         parts.tm_min,
                         parts.tm_sec,
                         int(ts.tv_nsec / 10'000'000),
                         parts.tm_wday};
}

VirtualClock::VirtualClock(LocalDateTime start) : start_(start) {}

void VirtualClock::advance_to(Nanos when) {
    // A time at or before the present is ignored, so now() cannot run backwards.
    if (when > now_) now_ = when;
}

LocalDateTime VirtualClock::local_time() const {
    int64_t start_days = days_from_civil(start_.year, start_.month, start_.day);
    int64_t start_hundredths =
        ((int64_t(start_.hour) * 60 + start_.minute) * 60 + start_.second) * 100 +
        start_.hundredths;
    // The elapsed time is added to the start's time of day, and whole days carry into the date:
    // 23:59:59.50 plus 600 ms is 8640010 hundredths, one day and 00:00:00.10.
    int64_t hundredths = start_hundredths + now_ / (nanos_per_second / 100);
    int64_t days = start_days + hundredths / (seconds_per_day * 100);
    int64_t in_day = hundredths % (seconds_per_day * 100);
    LocalDateTime t{};
    civil_from_days(days, t.year, t.month, t.day);
    t.hundredths = int(in_day % 100);
    int64_t seconds = in_day / 100;
    t.second = int(seconds % 60);
    t.minute = int(seconds / 60 % 60);
    t.hour = int(seconds / 3600);
    // The remainder is negative for dates before 1970, hence the added 7: day -1 gives 10 % 7 = 3,
    // a Wednesday.
    t.day_of_week = int((days % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    return t;
}

}  // namespace pc
