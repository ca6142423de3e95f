// The System And Area Control screen: linked systems, echo areas and which
// systems receive which areas.
#pragma once

// Runs the screen until its Exit button; closes every window it opened.
void system_area_control();
