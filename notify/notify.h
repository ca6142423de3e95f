// Echo notification: tells every linked system of a zone, by netmail, which
// echo areas it receives here (the messages: notify/notify_messages.h).
//
// The entry window img_your_address (at row 1, column 5) takes the operator's
// name (repeated until not empty, letters kept as typed) and this system's
// zone, net and node (five digits each; an empty field is 0, a number above
// 65535 is asked again). While the messages are written img_stand_by shows at
// row 8, column 20. Fields end with Enter or a left click, like every form.
// When systems.dat, area.dat or the pause file paused.dat exists but cannot
// be read whole, nothing is sent and img_notify_systems_not_read,
// img_notify_area_not_read or img_notify_paused_not_read (at row 8, column
// 19, OK at rows 11-13, columns 37-42) says so.
#pragma once

// The main-menu operation. Without Larkmesh.cfg or systems.dat it returns at
// once, showing nothing and writing nothing.
void send_echo_notifications();
