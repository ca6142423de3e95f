// The System And Area Control screen: linked systems, echo areas and which
// systems receive which areas.
//
// The screen works on one area at a time, the current area (control_state.h),
// whose number and name stand at the top left; the three columns below list
// the systems that receive it. A left click on a listed system tags or untags
// it; the twelve buttons on the right run the system operations
// (system_edit.h) and the area operations (area_edit.h). Only the left button
// counts on the screen itself. Where no mouse reports (tui/dialog.h), Enter
// and Escape stand for Exit and C for Chng; other keys are read only inside
// the dialogs.
#pragma once

// Runs the screen until its Exit button; closes every window it opened.
void system_area_control();

// Reloads the columns for the current area (clearing every tag) and shows the
// area's number and name; a current area without a record in area.dat shows
// a blank header and empty columns.
void draw_area_header();
// Shows the columns as they are now.
void draw_system_columns();
