// Stored netmail: the message directory shared with the mailer. Every message
// is one file "N.msg" (N decimal) holding a 190-byte header in the FTS-0001
// stored-message layout, then the text: kludge lines first (each starting with
// byte 1), then text lines, every line ended by one carriage return (13), no
// line feeds and no NUL at the end.
//
// Header layout (little-endian, text fields NUL-terminated code page 437):
//   offset width field            offset width field
//      0    36  fromUserName         174    2  destNet
//     36    36  toUserName           176    2  destZone
//     72    72  subject              178    2  origZone
//    144    20  dateTime             180    2  destPoint
//    164     2  timesRead            182    2  origPoint
//    166     2  destNode             184    2  replyTo (send-direct mark here)
//    168     2  origNode             186    2  attribute
//    170     2  cost                 188    2  nextReply
//    172     2  origNet
//
// Numbering: a new message is numbered above every message present and never
// 1, because many tossers keep their high-water mark in 1.msg and overwrite it.
// New files are named in lower case ("N.msg"): the Linux tossers that pack a
// *.MSG directory see only lower-case names, and a file the mailer stored
// meanwhile must never be overwritten (see "Writing a new message" below).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/text_routines.h"

constexpr std::size_t kStoredMessageHeaderSize = 190;
constexpr std::size_t kUserNameSize = 36;
constexpr std::size_t kSubjectSize = 72;
constexpr std::size_t kDateTimeSize = 20;

// FTS-0001 attribute bits.
constexpr std::uint16_t kMsgAttrPrivate = 0x0001;
constexpr std::uint16_t kMsgAttrCrash = 0x0002;
constexpr std::uint16_t kMsgAttrReceived = 0x0004;
constexpr std::uint16_t kMsgAttrSent = 0x0008;
constexpr std::uint16_t kMsgAttrFileAttached = 0x0010;
constexpr std::uint16_t kMsgAttrInTransit = 0x0020;
constexpr std::uint16_t kMsgAttrOrphan = 0x0040;
constexpr std::uint16_t kMsgAttrKillSent = 0x0080;
constexpr std::uint16_t kMsgAttrLocal = 0x0100;
constexpr std::uint16_t kMsgAttrHoldForPickup = 0x0200;
constexpr std::uint16_t kMsgAttrFileRequest = 0x0800;
// What every message this system creates carries: Private, Kill/Sent and
// Local. Without Local the tossers that pack the directory skip the message
// silently and it is never sent.
constexpr std::uint16_t kWrittenMessageAttributes = kMsgAttrPrivate | kMsgAttrKillSent | kMsgAttrLocal;

// Highest message number this system reads or writes. Names whose leading
// digits form a larger number (a stray "99999999.msg") are ignored, so they
// cannot make a run walk through millions of numbers.
constexpr int kMaxMessageNumber = 65535;
// 1.msg belongs to the tossers' high-water mark; new messages start at 2.
constexpr int kFirstNewMessageNumber = 2;

struct StoredMessageHeader {
  std::array<char, kUserNameSize> fromUserName{};
  std::array<char, kUserNameSize> toUserName{};
  std::array<char, kSubjectSize> subject{};
  std::array<char, kDateTimeSize> dateTime{};
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNode = 0;
  std::uint16_t cost = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t destZone = 0;
  std::uint16_t origZone = 0;
  std::uint16_t destPoint = 0;
  std::uint16_t origPoint = 0;
  std::uint16_t replyTo = 0;
  std::uint16_t attribute = 0;
  std::uint16_t nextReply = 0;
};

// Field-by-field coding; decode then encode gives back every byte, including
// bytes after a text field's NUL.
StoredMessageHeader decode_stored_message_header(
    std::span<const std::uint8_t, kStoredMessageHeaderSize> bytes);
void encode_stored_message_header(const StoredMessageHeader& header,
                                  std::span<std::uint8_t, kStoredMessageHeaderSize> bytes);

// Header text fields are read with field_text and written zero-padded with
// set_text_padded (data/text_routines.h).

// The message number of a directory entry's name: the number formed by its
// leading digits, 0 when it has none, -1 when it exceeds kMaxMessageNumber.
int message_number_of_name(std::string_view name);

// What one listing of the netmail folder finds: every entry matching "*.MSG"
// without regard to case (files of every kind, hidden ones too; directories
// and links to nothing do not count).
struct FolderMessage {
  std::string name;        // the on-disk spelling
  bool is_regular = true;  // false for a FIFO, device or socket
};
struct MessageFolder {
  // The highest message number found plus 1, or 1 when nothing matches.
  // Names without leading digits count as 0; names over kMaxMessageNumber are
  // ignored.
  int next_number = 1;
  // The entries named exactly "<n>.MSG" (any case) with n from 1 to
  // kMaxMessageNumber; of two spellings of one number, the first in name order.
  std::map<int, FolderMessage> messages;
};

// Lists netmail_dir (a DOS name such as "C:\MAIL\") once. 0, or the error
// number with *failure "<reason>" when the folder is missing or cannot be
// listed (it may be entered without being readable), or "<entry>: <reason>"
// when an entry cannot be looked up: a folder that hides its messages must not
// pass for an empty one.
int read_message_folder(const std::string& netmail_dir, MessageFolder* folder, std::string* failure);

// read_message_folder's next_number; 1 also when the folder is missing or
// cannot be listed.
int next_message_number(const std::string& netmail_dir);

// "%s%d.MSG": the name under which message n is read (the directory text as
// stored, followed by the number). New files use new_message_file_name, the
// same in lower case ("%s%d.msg").
std::string message_file_name(const std::string& netmail_dir, int number);
std::string new_message_file_name(const std::string& netmail_dir, int number);

// Fills dateTime with the local date and time as "DD Mon YY  HH:MM:SS" (19
// characters, then NUL), from get_date/get_time of data/calendar.h.
void format_message_date(std::span<char, kDateTimeSize> dateTime);

// The kludge lines every message of this system starts with, each ended by 13:
// ^AINTL dest orig (destination first), ^AFMPT origPoint when nonzero, ^ATOPT
// destPoint when nonzero, ^APID: Larkmesh v5.0.
std::string netmail_kludges(const StoredMessageHeader& header);
// The PID kludge's text after byte 1: what marks a message as this system's.
inline constexpr std::string_view kOwnPidKludge = "PID: Larkmesh v5.0";

// ---- Writing a new message ----
//
// A message never stands half-written under an N.msg name, where the mailer
// would send it: the whole message (header, kludge lines, text) is written
// into a scratch file of the writer's own in the netmail folder, flushed to
// the disk, and only then given its final name, in one step that never
// replaces an entry (rename with RENAME_NOREPLACE, or a hard link and the
// removal of the scratch name where the file system lacks that rename). A
// kill at any moment leaves at most the scratch file, which the next writer
// removes; a failure removes it at once.
//
// The scratch file ".lmx-<process id>-<sequence>.tmp" is hidden and matches
// no "*.msg" in any case, so no tosser takes it for a message. Its writer
// holds an advisory lock on it (file_lock) until it is placed or removed, so
// message_remove_stale_scratch tells a dead run's leftover (unlocked) from a
// live writer's (locked), also of another program of this system.
//
// Taken names: the number N is taken when any directory entry is spelled
// "N.msg" in any case. The name's only letters are m, s and g, so its eight
// spellings are each looked up with lstat: a file, a directory, a FIFO, a
// socket and a symbolic link (even one to nothing, or a loop) all count, and
// no link is ever followed. A taken number is passed over for the next one.
//
// States of a PendingMessage: empty -> written (message_prepare: the scratch
// file holds the whole message, flushed and locked) -> placed (message_place:
// under its N.msg name, still open and locked) -> closed by message_finish
// (kept) or message_withdraw (removed, also from its N.msg name while it is
// still there). The destructor withdraws what was not finished.
struct PendingMessage {
  PendingMessage() = default;
  PendingMessage(const PendingMessage&) = delete;
  PendingMessage& operator=(const PendingMessage&) = delete;
  ~PendingMessage();

  int handle = -1;           // the scratch file, open while written or placed
  std::string directory;     // host path of the netmail folder
  std::string scratch_path;  // host path of the scratch name while it exists
  std::string final_path;    // host path of the N.msg name once placed
  int number = 0;            // the number placed under, 0 before
  // The numbers from the first one asked for up to kMaxMessageNumber were all
  // taken, so a lower free one was used: the folder needs renumbering.
  bool below_first_number = false;
  int error = 0;        // the first failure's error number, 0 when none
  std::string failure;  // the first failure as "<file>: <reason>", for console lines
};

// True when the number's name is taken in the folder (see above); also true
// when the folder cannot be searched, since nothing may be created there then.
bool message_name_taken(const std::string& netmail_dir, int number);

// What keeps messages from being created or deleted in the folder, seen
// without trying (the user may not write or enter it): "" when nothing is
// seen, else the reason.
std::string message_folder_obstacle(const std::string& netmail_dir);

// The order in which a new message looks for a number: from first_number
// (raised to kFirstNewMessageNumber) up to kMaxMessageNumber, then, when all
// of those are taken, from kFirstNewMessageNumber up to the one before
// first_number. A folder whose top number is used (a "65535.msg") thus gets
// its new messages in the gaps below it instead of none at all.
// The first number in that order that is not taken, or 0 when every number is
// taken (or the folder cannot be searched); *below_first_number tells that a
// number below first_number was chosen.
int message_free_number(const std::string& netmail_dir, int first_number, bool* below_first_number);

// Writes the whole message (the encoded header, netmail_kludges(header), then
// text as it is: lines already ended by carriage returns) into a new scratch
// file in netmail_dir and flushes it. 0, or the error number with
// message->failure set and nothing left behind.
int message_prepare(const std::string& netmail_dir, const StoredMessageHeader& header, std::string_view text,
                    PendingMessage* message);
// Gives the written message the lower-case name of the first number that is
// not taken, in the order of message_free_number, never replacing an entry: a
// name taken meanwhile, also in another case, moves on to the next number. 0
// with message->number (and below_first_number) set, or the error number with
// message->failure set (the message stays written); when every number from
// kFirstNewMessageNumber to kMaxMessageNumber is taken, the failure says so.
int message_place(PendingMessage* message, int first_number);
// Closes the message; a placed message stays. Any other state is withdrawn.
void message_finish(PendingMessage* message);
// Removes the message: its scratch file, and its N.msg name when placed and
// still there. Harmless on an empty or closed message.
void message_withdraw(PendingMessage* message);

// Removes the scratch files of writers that have ended (unlocked ones) from
// the folder; live writers' files stay.
void message_remove_stale_scratch(const std::string& netmail_dir);

// The whole writer in one call: message_prepare with every line and its
// carriage return, message_place, message_finish; on failure nothing is left.
// Returns 0 or the error number; *number_used gets the number taken (0 on
// failure) and *failure (when given) the failure text.
int write_message(const std::string& netmail_dir, int first_number, const StoredMessageHeader& header,
                  std::span<const std::string> lines, int* number_used, std::string* failure = nullptr);

// Words for a failure of the file services, for console lines: the host's
// text for saved_errno when it is not 0, else a text for the DOS-style error
// number (file_error_reason of data/file_error.h, the one wording).
std::string failure_reason(int error, int saved_errno);
