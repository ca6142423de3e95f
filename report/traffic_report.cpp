#include "report/traffic_report.h"

void traffic_report_reset_state() {}
void traffic_report() {}
