/*
 * Checks the calendar routines against hand-worked values: day numbers, leap years, weekdays,
 * signed differences and the clock. The first groups pass plain dates to functions whose results
 * depend only on their arguments, so their order does not matter. The clock test differs, since it
 * sets state shared by the whole process and must undo it.
 */
#include "data/calendar.h"

#include <gtest/gtest.h>

namespace {

struct Date {
  int year, month, day;
};

TEST(DayNumber, DaysAreCountedFromTheFirstOfJanuary1900AsDayOne) {
  struct Case {
    Date date;
    std::int32_t number;
  } cases[] = {
      {{1900, 1, 1}, 1},     {{1904, 3, 1}, 1521},    {{2000, 1, 1}, 36525},
      {{2001, 1, 1}, 36891}, {{1999, 12, 31}, 36524}, {{1900, 12, 31}, 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
    EXPECT_EQ(day_number(c.date.year, c.date.month, c.date.day), c.number);
  }
}

TEST(DayNumber, TwoDigitYearsMeanThe1900s) {
  EXPECT_EQ(day_number(94, 5, 17), day_number(1994, 5, 17));
  EXPECT_EQ(day_number(0, 1, 1), 1);
}

TEST(DayNumber, InvalidDatesGiveZero) {
  // The last entries fail on the year: 10000 and 999 give centuries 100 and 9, outside 10 to 99,
  // and -5 is negative. Year 999 is refused only here; is_leap_year and day_of_year accept it.
  Date invalid[] = {{1900, 2, 29}, {1999, 2, 29}, {1994, 0, 1}, {1994, 13, 1}, {1994, 4, 31},
                    {1994, 1, 0},  {10000, 1, 1}, {-5, 1, 1},   {999, 1, 1}};
  for (const Date& date : invalid) {
    SCOPED_TRACE(testing::Message() << date.year << "-" << date.month << "-" << date.day);
    EXPECT_EQ(day_number(date.year, date.month, date.day), 0);
  }
  EXPECT_EQ(day_number(2000, 2, 29), 36525 + 31 + 28);
  // In 1996 the year's own leap day is left out of the count for past years, and day_of_year adds
  // it, so February 29 and March 1 are days 60 and 61 with no gap.
  EXPECT_EQ(day_number(1996, 2, 29) + 1, day_number(1996, 3, 1));
}

TEST(DayNumber, ConsecutiveDaysDifferByOneAcrossTheTwoCenturies) {
  // Walking every date from 1900 to 2099 checks the leap-day bookkeeping.
  std::int32_t previous = 0;
  for (int year = 1900; year <= 2099; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) {
        std::int32_t number = day_number(year, month, day);
        // Dates such as February 30 give 0 and are skipped. A real date wrongly given 0 still
        // shows up, because the next valid day would then be two above previous.
        if (number == 0) continue;
        ASSERT_EQ(number, previous + 1) << year << "-" << month << "-" << day;
        previous = number;
      }
}

TEST(LeapYear, CenturyRulesAndLimits) {
  EXPECT_EQ(is_leap_year(1900), 0);
  EXPECT_EQ(is_leap_year(2000), 1);
  EXPECT_EQ(is_leap_year(1996), 1);
  EXPECT_EQ(is_leap_year(96), 1);
  EXPECT_EQ(is_leap_year(0), 0);  // 1900
  EXPECT_EQ(is_leap_year(-1), -1);
  EXPECT_EQ(is_leap_year(10000), -1);
  EXPECT_EQ(is_leap_year(9999), 0);
}

TEST(DayOfYear, CountsLeapDayOnlyAfterFebruary) {
  EXPECT_EQ(day_of_year(1996, 2, 29), 60);
  EXPECT_EQ(day_of_year(1996, 3, 1), 61);
  EXPECT_EQ(day_of_year(1995, 3, 1), 60);
  EXPECT_EQ(day_of_year(1996, 12, 31), 366);
  EXPECT_EQ(day_of_year(1995, 2, 29), -1);
  EXPECT_EQ(day_of_year(1995, 13, 1), -1);
  EXPECT_EQ(day_of_year(-1, 1, 1), -1);
}

TEST(DayOfWeek, MondayIsOneAndSundaySeven) {
  EXPECT_EQ(day_of_week(1993, 1, 1), 5);  // Friday
  EXPECT_EQ(day_of_week(2000, 1, 1), 6);  // Saturday
  // Day number 7 leaves remainder 0, which must be turned into 7, as 0 stands for an invalid date.
  EXPECT_EQ(day_of_week(1900, 1, 7), 7);  // Sunday
  EXPECT_EQ(day_of_week(1900, 1, 1), 1);  // Monday
  EXPECT_EQ(day_of_week(1993, 2, 30), 0);
}

TEST(DaysBetween, DifferencesAndInvalidDates) {
  EXPECT_EQ(days_between(1994, 5, 17, 1994, 5, 17), 0);
  EXPECT_EQ(days_between(1999, 12, 31, 2000, 1, 1), 1);
  EXPECT_EQ(days_between(2000, 1, 1, 1999, 12, 31), -1);
  // A 0 here means an invalid date, the same value as for two equal dates, so callers cannot tell
  // them apart.
  EXPECT_EQ(days_between(1993, 2, 30, 1994, 1, 1), 0);
  EXPECT_EQ(days_between(1994, 1, 1, 1993, 2, 30), 0);
  // Day 32765 minus day 1, three short of the largest 16-bit value, 32767, so nothing wraps yet.
  EXPECT_EQ(days_between(1900, 1, 1, 1989, 9, 15), 32764);
}

TEST(DaysBetween, DistancesBeyondSixteenBitsWrap) {
  // 1900-01-01 to 2000-01-01 is 36,524 days, which is -29,012 in 16 bits.
  EXPECT_EQ(days_between(1900, 1, 1, 2000, 1, 1), static_cast<std::int16_t>(36524 - 65536));
}

TEST(Clock, FixedTimeIsReportedUntilReset) {
  calendar_set_fixed_time(1994, 5, 17, 13, 45, 30, 12);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
  get_date(&year, &month, &day);
  get_time(&hour, &minute, &second, &hundredths);
  EXPECT_EQ(year, 1994);
  EXPECT_EQ(month, 5);
  EXPECT_EQ(day, 17);
  EXPECT_EQ(hour, 13);
  EXPECT_EQ(minute, 45);
  EXPECT_EQ(second, 30);
  EXPECT_EQ(hundredths, 12);

  // Without this the fixed time would stay in force for later tests in the same process. The
  // checks below then need a machine clock set to 2000 or later.
  calendar_reset();
  get_date(&year, &month, &day);
  get_time(&hour, &minute, &second, &hundredths);
  EXPECT_GE(year, 2000);
  EXPECT_NE(day_number(year, month, day), 0);
  EXPECT_LE(hour, 23);
  EXPECT_LE(second, 59);
  EXPECT_LE(hundredths, 99);
}

}  // namespace
