/*
 * Gives the time in microseconds from the steady clock, or from a test's function for as long as
 * one is set.
 */
#include "flim/run_clock.h"

#include <chrono>

namespace {

std::int64_t (*test_clock)() = nullptr;

}  // namespace

std::int64_t run_clock_microseconds() {
  if (test_clock != nullptr) return test_clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void run_clock_set(std::int64_t (*now_microseconds)()) { test_clock = now_microseconds; }
