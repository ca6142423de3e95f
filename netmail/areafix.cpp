#include "netmail/areafix.h"

int allow_remove = 1;

void run_areafix() {}
