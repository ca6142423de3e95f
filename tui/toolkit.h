// Start-up of the whole toolkit, in its fixed order: the screen layer
// (vid_init), the window stack (win_init), the mouse (ms_init), then the
// drop shadow every window of the program gets (below and to the right, the
// covered cells dark grey on black). lmx starts it this way on whichever
// platform backend is installed, and screen tests do the same on the headless
// one.
#pragma once

// Runs on the installed backend; leaves the cursor where the platform has it.
void toolkit_start();
