// Calendar routines shared by both programs: the clock, a day count from 1900
// with the leap-year rules, the day of the week and the days between two dates.
// A year below 100 means 1900 + year; larger years are taken as written.
#pragma once

#include <cstdint>

// Today's date and the time of day from the platform clock (local time). A test
// may fix the clock with calendar_set_fixed_time; calendar_reset undoes it.
void get_date(int* year, int* month, int* day);
void get_time(int* hour, int* minute, int* second, int* hundredths);
void calendar_set_fixed_time(int year, int month, int day, int hour, int minute, int second, int hundredths);
void calendar_reset();

// 1 leap, 0 not, -1 for a year outside 0 to 9999.
int is_leap_year(int year);
// 1 to 366; -1 for a year outside 0-9999, a month outside 1-12 or a bad day.
int day_of_year(int year, int month, int day);
// Days counted so that 1 January 1900 is day 1; 0 means an invalid date.
std::int32_t day_number(int year, int month, int day);
// 1 Monday ... 7 Sunday; 0 for an invalid date.
int day_of_week(int year, int month, int day);
// day_number(second) - day_number(first) as a 16-bit signed number; 0 when
// either date is invalid.
std::int16_t days_between(int first_year, int first_month, int first_day, int second_year, int second_month,
                          int second_day);
