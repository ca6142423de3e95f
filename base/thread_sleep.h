// A plain sleep of the calling thread, for programs and modes that run
// without a screen (the Areafix robot from cron): they wait for another
// program without the screen toolkit's platform.
#pragma once

// Sleeps the given milliseconds (nothing for 0 or less), resuming after a
// signal until the whole time has passed.
void thread_sleep_ms(int milliseconds);
