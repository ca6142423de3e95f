// The Areafix robot: answers subscription requests stored as netmail.
//
// One run reads Larkmesh.cfg, systems.dat and area.dat in the current
// directory and the messages 1 to N present in netmail_dir when it starts. A
// message addressed to "Areafix" at matrix address 1 to 10 is a request: the
// sender's system record must exist and its password must equal the subject
// (an empty stored password accepts any subject; the subject may add the
// switches -L, -Q and -H after the password). Zones and points come from the
// request's INTL, FMPT and TOPT kludges when it has them, else from its
// header. Other messages are left alone, and so is a reply of this robot
// that came back (from a matrix address, with the reply's subject and this
// system's PID kludge): it is never a request.
//
// Every request ends in one of two states:
//   done  its record changes saved in systems.dat, its whole reply in the
//         netmail folder (or no reply when no line answered), the request
//         deleted; a refused request (password failure) is deleted unanswered;
//   kept  nothing changed, no reply, the request left for the next run, a
//         console line saying why, and exit status kAreafixExitKept. Once a
//         system has a kept request, its later requests of the run are kept
//         too, so the next run carries them out in their order. A message
//         that cannot be read, and a netmail folder that cannot be listed,
//         are said the same way (they may hide requests).
// The steps of a request, in this order, make a kill at any moment leave one
// of these states or a reply that the next run sends once more: the answers
// are collected in memory; the reply is written whole into a scratch file in
// the netmail folder and flushed; it is given its N.msg name; the record is
// written in place through the door of data/record_door.h (applied to the
// record as it is now, flushed, read back and journalled with the request's
// number); the request is deleted. A failure after the reply was placed
// takes it back, and a failure after the record write (its flush, read-back
// or close, the request's deletion) writes the old record back, so the
// request and the record always agree. Only when even the old record cannot
// be written back does the new one stand: then the reply is sent, so that
// the downlink is told what now stands, the request is deleted where it can
// be, and the console ("Request Answered, ..."), the log ("answered, but")
// and the exit status (kAreafixExitKept) say so. A %PAUSE or %RESUME also
// writes the pause file (data/pause_file.h), in the same change as the
// record (one transaction in the journal): before the record when the file
// gains the system's flags, after it when it gives them back, so a kill
// between the two never leaves the flags in neither file.
//
// Replies are numbered above every message present; when the numbers up to
// 65535 are taken, a free number below is used and the log says that the
// folder wants renumbering.
//
// Two runs never overlap: a run holds the lock of data/records_lock.h for its
// whole length, waiting up to 60 seconds for another holder, and otherwise
// ends with kAreafixExitBusy. A dry run does everything in memory: it prints
// the replies and the record changes a run would make, and changes no file
// (it may create the empty lock file, the one file it can leave behind). It
// checks what the real run needs before its first write (the netmail folder
// writable, a free number, systems.dat and the pause file writable where they
// change) and says which requests would be kept, with the same exit status.
//
// Files a run may touch: the requests (read, then deleted), the replies it
// creates, its scratch files in the netmail folder (removed, also a dead
// run's), systems.dat (one record in place per answered request that
// changed it), area.dat (read), the pause file paused.dat (changed by a
// %PAUSE or %RESUME), the journal lmx.journal (appended), the lock file, the
// log (appended; only a regular
// file, anything else is refused without waiting) and a
// "reply" left by an older version in the current directory (removed: it may
// hold another system's answers). Nothing in a request names any other file.
#pragma once

#include <cstdio>
#include <string>

#include "robot/areafix_log.h"

// While zero, "Remove" requests are not carried out (the -N switch clears it).
extern int allow_remove;

// Exit statuses of a robot run.
constexpr int kAreafixExitDone = 0;   // every request answered, refused or not ours
constexpr int kAreafixExitKept = 1;   // some request kept because of an error, or the run could not start
constexpr int kAreafixExitBusy = 75;  // another run held the lock for the whole wait (EX_TEMPFAIL)

struct AreafixOptions {
  bool dry_run = false;
  // Quiet: no banner and no line per message number; only the lines of the
  // requests answered or kept (and a busy run's line) reach the console, so a
  // run with nothing to answer prints nothing. Standard error is not quieted.
  bool quiet = false;
  // The log file; empty writes no log. A dry run never writes one.
  std::string log_file = kDefaultAreafixLogName;
  // Where a missing or unreadable file is named with the reason, one line each.
  std::FILE* diagnostics = stderr;
  // Waits between two attempts at the lock; null sleeps the thread
  // (base/thread_sleep.h): the robot runs without a screen.
  void (*sleep_ms)(int milliseconds) = nullptr;
};

// Processes every request in the netmail directory with console lines on
// standard output (after clearing the screen when it is a terminal); returns
// the exit status.
int run_areafix(const AreafixOptions& options = {});

// The same run with the console lines written to console. When the console is
// a terminal the screen is cleared first (and left as it is afterwards, so the
// lines stay visible); otherwise only plain lines are written.
int run_areafix_on(std::FILE* console, bool console_is_terminal, const AreafixOptions& options = {});
