#include "data/calendar.h"

#include <sys/time.h>

#include <ctime>

namespace {

// Days before each month in a year that is not a leap year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Day numbers 1 January 1900 to 31 December 1999 before the 2000s begin.
constexpr std::int32_t kDaysOfThe1900s = 36524;

struct CalendarState {
  bool is_fixed = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
CalendarState state;

// Two-digit years mean the 1900s everywhere in this module.
int full_year(int year) { return year < 100 ? 1900 + year : year; }

bool valid_year(int year) { return year >= 0 && year <= 9999; }

int month_length(int year, int month) {
  if (month == 2 && is_leap_year(year) == 1) return 29;
  return kMonthLength[month - 1];
}

void local_now(std::tm* parts, int* hundredths) {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, parts);
  *hundredths = static_cast<int>(now.tv_usec / 10000);
}

}  // namespace

void calendar_set_fixed_time(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  state = CalendarState{true, year, month, day, hour, minute, second, hundredths};
}

void calendar_reset() { state = CalendarState{}; }

void get_date(int* year, int* month, int* day) {
  if (state.is_fixed) {
    *year = state.year;
    *month = state.month;
    *day = state.day;
    return;
  }
  std::tm parts{};
  int hundredths = 0;
  local_now(&parts, &hundredths);
  *year = parts.tm_year + 1900;
  *month = parts.tm_mon + 1;
  *day = parts.tm_mday;
}

void get_time(int* hour, int* minute, int* second, int* hundredths) {
  if (state.is_fixed) {
    *hour = state.hour;
    *minute = state.minute;
    *second = state.second;
    *hundredths = state.hundredths;
    return;
  }
  std::tm parts{};
  local_now(&parts, hundredths);
  *hour = parts.tm_hour;
  *minute = parts.tm_min;
  // A leap second (60) is shown as the last ordinary second.
  *second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
}

int is_leap_year(int year) {
  if (!valid_year(year)) return -1;
  year = full_year(year);
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

int day_of_year(int year, int month, int day) {
  if (!valid_year(year) || month < 1 || month > 12) return -1;
  if (day < 1 || day > month_length(year, month)) return -1;
  int leap_day = (is_leap_year(year) == 1 && month > 2) ? 1 : 0;
  return kDaysBeforeMonth[month - 1] + leap_day + day;
}

std::int32_t day_number(int year, int month, int day) {
  int century = 19;
  int year_in_century = year;
  if (year > 100) {
    century = year / 100;
    year_in_century = year % 100;
  }
  if (century < 10 || century > 99 || month < 1 || month > 12) return 0;
  // A negative year has no day number; without this it would count backwards.
  if (year < 0) return 0;

  std::int32_t leap_days = year_in_century / 4;
  // The year's own leap day is counted by day_of_year.
  if (year_in_century % 4 == 0 && leap_days > 0) --leap_days;
  // 2000 is a leap year although the century rule would skip it.
  if (century == 20 && year_in_century > 0) ++leap_days;

  int in_year = day_of_year(year, month, day);
  if (in_year < 0) return 0;

  // kept on purpose: centuries other than 19 and 20 are counted as if they
  // were the 1900s; the day numbers of both programs are defined this way.
  std::int32_t result = static_cast<std::int32_t>(year_in_century) * 365 + leap_days + in_year;
  if (century == 20) result += kDaysOfThe1900s;
  return result;
}

int day_of_week(int year, int month, int day) {
  std::int32_t number = day_number(year, month, day);
  if (number == 0) return 0;
  int remainder = static_cast<int>(number % 7);
  return remainder == 0 ? 7 : remainder;
}

std::int16_t days_between(int first_year, int first_month, int first_day, int second_year, int second_month,
                          int second_day) {
  std::int32_t first = day_number(first_year, first_month, first_day);
  std::int32_t second = day_number(second_year, second_month, second_day);
  if (first == 0 || second == 0) return 0;
  // kept on purpose: the result is a 16-bit number by contract; dates 32,768
  // or more days apart wrap around.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(second - first));
}
