// The one exception that crosses module lines in flim: a fatal condition found
// deep inside (a broken file chain, an index that cannot be opened or is
// damaged) ends the program by throwing ProgramExit, which only main catches.
// Unwinding lets the guards unlock and close the BBS files and restore the
// terminal first.
//
// Exit statuses of flim (the program's contract with batch files):
//   0    complete run, the syntax message, --help, --version; --check: sound
//   1    --check found damage
//   2    an option flim does not know (the usage goes to standard error)
//   250  "DLL Error, Rebuild FILES.BBS!": an area's chain in files.bbs is
//        broken, or files.bbs or areas.idx ends inside a record
//   251  "Error opening file %s": a file the run needs (list, scratch file, BBS
//        file) cannot be opened or read, or stays locked for 60 seconds
//   252  "Damaged index file %s": files.idx is not a sound index
//   253  "Error writing file %s": a write to a BBS file or the index failed
//   254  the VANTOR value does not fit the 91 characters of the data directory
#pragma once

constexpr int kExitOk = 0;
constexpr int kExitDamagedBase = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBrokenChain = 250;
constexpr int kExitOpenError = 251;
constexpr int kExitDamagedIndex = 252;
constexpr int kExitWriteError = 253;
constexpr int kExitDirectoryTooLong = 254;

struct ProgramExit {
  int status = 0;
};
