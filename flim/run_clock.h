// The clock that times flim's batches: how long a batch keeps the base locked
// and how long listed names wait before they go to the base. A test stops it,
// so that batches are cut by their size alone and a run makes the same writes
// every time, however loaded the machine is.
#pragma once

#include <cstdint>

// Microseconds of the steady clock, or of the clock a test set.
std::int64_t run_clock_microseconds();

// Puts a test's clock in place of the steady clock; null puts it back.
void run_clock_set(std::int64_t (*now_microseconds)());
