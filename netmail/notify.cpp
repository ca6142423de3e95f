/*
 * Returns at once: nothing is read, shown or sent here.
 */
#include "netmail/notify.h"

void send_echo_notifications() {}
