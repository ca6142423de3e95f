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
// New files are created exclusively in lower case ("N.msg"): the Linux tossers
// that pack a *.MSG directory see only lower-case names, and a file the mailer
// stored meanwhile must never be overwritten.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
StoredMessageHeader decode_stored_message_header(std::span<const std::uint8_t, kStoredMessageHeaderSize> bytes);
void encode_stored_message_header(const StoredMessageHeader& header,
                                  std::span<std::uint8_t, kStoredMessageHeaderSize> bytes);

// Copies text into a fixed field: at most field.size() - 1 bytes, then zeros
// to the end of the field (headers are written zero-padded).
void set_fixed_text(std::span<char> field, std::string_view text);
// The text of a fixed field up to its first NUL, or the whole field when it
// holds no NUL (a header from outside may lack one).
std::string fixed_text(std::span<const char> field);

// The message number of a directory entry's name: the number formed by its
// leading digits, 0 when it has none, -1 when it exceeds kMaxMessageNumber.
int message_number_of_name(std::string_view name);

// Searches netmail_dir (a DOS name such as "C:\MAIL\"; the pattern is the
// directory text followed by "*.MSG", matched without regard to case) and
// returns the highest message number found plus 1, or 1 when nothing matches
// (also for a missing directory). Names without leading digits count as 0;
// names over kMaxMessageNumber are ignored.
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
// Writes netmail_kludges(header) at the handle's position; 0 or the error number.
int append_netmail_kludges(int handle, const StoredMessageHeader& header);

// A message being written. States: closed (handle invalid) -> open after a
// successful message_create -> closed again by message_close.
struct NewMessage {
  int handle = -1;
  int number = 0;     // the number the file was created under
  int error = 0;      // the first write error met, 0 when none
};

// Creates a new message file exclusively: tries new_message_file_name for
// first_number (raised to kFirstNewMessageNumber when lower) and, while that
// name is already taken by any entry in any case, the next numbers up to
// kMaxMessageNumber. Then writes the encoded header and the kludge lines.
// Returns 0 with message->number set, or the error number (nothing created).
int message_create(const std::string& netmail_dir, int first_number, const StoredMessageHeader& header,
                   NewMessage* message);
// Appends raw bytes (text already ended by carriage returns).
void message_append(NewMessage* message, std::span<const std::uint8_t> bytes);
// Appends one text line and its carriage return.
void message_append_line(NewMessage* message, std::string_view line);
// Closes the file; returns the first error of the writes or of the close.
int message_close(NewMessage* message);

// The whole writer in one call: message_create, every line with its carriage
// return, message_close. *number_used gets the number taken (0 on failure).
int write_message(const std::string& netmail_dir, int first_number, const StoredMessageHeader& header,
                  std::span<const std::string> lines, int* number_used);
