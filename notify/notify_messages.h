// The messages of the echo notification: one netmail to every linked system of
// a zone, listing the echo tags of the areas whose flags are set in that
// system's record, in area-number order. Pure record and message work, kept
// apart from the entry screen (notify.h) so it can be tested on its own.
//
// A message is written like every netmail of this system (netmail/message.h):
// the header, the kludge lines (INTL naming the linked system first, PID),
// then "You Are Linked To This System For The Echo Areas Listed Below.", an
// empty line and one echo tag per line, every line ended by a carriage return.
//
// A system that paused its echomail through the robot (%PAUSE) holds no flag
// in systems.dat; its flags wait in the pause file (data/pause_file.h). It is
// still linked, so its message lists the areas it keeps (the kept flags, and
// any flag its record holds, as the robot counts them), after a line that
// says it is paused and an empty line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/file_error.h"
#include "data/pause_file.h"
#include "data/records.h"
#include "netmail/message.h"

// What the operator typed: a name and this system's own address.
struct NotifyEntries {
  std::string name;
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

// Header of the message to one system: from the typed name at the typed
// address, to "SysOp" at the system's zone, net and node, subject "Echo
// Areas", dated now, Private, Kill/Sent and Local, the send-direct mark set
// when send_direct is true, cost 0.
StoredMessageHeader notification_header(const NotifyEntries& entries, const SystemRecord& system,
                                        bool send_direct);

// Text lines after the kludges: the sentence, an empty line, then the echo tag
// of every area 1 to 1000 whose flag is set, in ascending number, taking the
// first record of `areas` with that number. A flag of a number without an
// area is skipped.
// With paused (the system's pause record), the paused line and an empty line
// come after the sentence's empty line, and the kept flags count with the
// record's.
std::vector<std::string> notification_lines(const SystemRecord& system, std::span<const AreaRecord> areas,
                                            const PauseRecord* paused = nullptr);

// What a notification run did: the numbers of the messages written, in
// order, and how many could not be written (with the first failure as
// "<file>: <reason>").
struct NotifyResult {
  std::vector<int> written;
  int failed = 0;
  std::string first_failure;
  // systems.dat, area.dat or the pause file exists but could not be read
  // whole: nothing was written, since a message would list some areas or
  // miss some systems.
  FileError unread;
};

// Writes one message per record of systems.dat whose zone equals
// entries.zone, in file order, into config's netmail_dir, numbered from
// next_message_number up (a number already taken is passed over). Each is
// written whole under a scratch name and then named (netmail/message.h), so
// a message that cannot be written (a full folder) leaves nothing behind; it
// is counted and the run goes on with the next system. A dead run's scratch
// files are removed first. The record files and the pause file are read
// whole before the first message is written; when one cannot be (no
// permission, an I/O error), no message is written and unread names it.
NotifyResult write_echo_notifications(const NotifyEntries& entries, const LarkmeshConfig& config);
