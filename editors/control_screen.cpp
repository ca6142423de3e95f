/*
 * Supplies the control screen's entry point, which returns at once.
 */
#include "editors/control_screen.h"

void system_area_control() {}
