/*
 * Sleeps through nanosleep, which writes the time left back when a signal interrupts it, so the
 * loop continues with the rest.
 */
#include "base/thread_sleep.h"

#include <cerrno>
#include <ctime>

void thread_sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 ms become 1 s and 500,000,000 ns.
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
