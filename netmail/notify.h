// Echo notification: tells every linked system of a zone which areas it gets.
#pragma once

void send_echo_notifications();
