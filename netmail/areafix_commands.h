// The Areafix request language: reads the text of one accepted request line
// by line and carries out its commands on the requester's system record (in
// memory; the caller writes it back) and the answers into the scratch file
// "reply" in the current directory, which becomes the reply's body.
//
// Line rules: bytes 10, 141 and 161 are dropped; a line ends with byte 13;
// a line that reaches 80 stored bytes before its carriage return ends the
// whole request (the rest is ignored); a NUL ends a line's text; a line that
// starts with byte 1 is a kludge and ignored; ";" starts a comment; blanks are
// normalised; the first word is the command, the second its argument.
//
// Memory stays fixed whatever the size of the text: the text is read in
// chunks and answers are written to the scratch file as they come.
#pragma once

#include <bitset>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/records.h"
#include "netmail/message.h"

inline constexpr const char* kReplyScratchName = "reply";

// One accepted request. States of the scratch file: absent (no answer yet) ->
// open (the first answer created it) -> closed by finish_reply_scratch.
struct AreafixRequest {
  SystemRecord requester;           // changed by the commands
  StoredMessageHeader reply_header; // destZone is the requester's zone
  std::FILE* console = nullptr;     // log lines
  bool allow_remove = true;

  int reply_handle = -1;
  bool reply_attempted = false;     // the first answer tried to create the file
  bool reply_created = false;
  std::string reply_pending;        // answers not yet written to the file

  // The zone rule answers from systems.dat as it was before the request,
  // so one read per request serves every area.
  bool zone_rule_loaded = false;
  std::bitset<kAreaFlagCount> zone_areas;

  AreaRecord current_area;
};

// Reads the request text from the handle's current position to the end of
// the file and executes its lines.
void process_request_body(int handle, AreafixRequest& request);

// Executes one line (with or without its carriage return).
void execute_areafix_line(std::string_view line, AreafixRequest& request);

// Writes what is pending and closes the scratch file. True when the request
// produced answers (the scratch file was created).
bool finish_reply_scratch(AreafixRequest& request);

// Bytes of request text safe to show on a console: control codes (below 32
// and 127) become "?", so a request cannot send terminal control sequences.
std::string console_safe(std::string_view text);
