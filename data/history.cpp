/*
 * Turns journal entries into the lines a person reads, and a typed undo ID into an UndoTarget and
 * back. history_text groups entries by run and builds each line from program_words, record_words
 * and change_words. change_words first settles whether something was added, removed or replaced,
 * and compares fields only when both images were kept as bytes. Nothing here opens a file; the
 * entries come from the caller.
 */
#include "data/history.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <map>
#include <span>

#include "data/config.h"
#include "data/pause_file.h"
#include "data/records.h"
#include "data/text_routines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The text follows the time zone of the machine that prints it, so one entry can read differently
// elsewhere.
std::string local_time(std::int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// File name, recorded size and actual length must all agree. The length counts because system_of
// makes a span of fixed extent from the data pointer without looking at the vector's size.
// is_pause and is_area follow the same rule.
bool is_system(const JournalEntry& entry, const Bytes& bytes) {
  return entry.file == kSystemsFileName && entry.record_size == kSystemRecordSize &&
         bytes.size() == kSystemRecordSize;
}
bool is_pause(const JournalEntry& entry, const Bytes& bytes) {
  return entry.file == kPauseFileName && entry.record_size == kPauseRecordSize &&
         bytes.size() == kPauseRecordSize;
}
bool is_area(const JournalEntry& entry, const Bytes& bytes) {
  return entry.file == kAreaFileName && entry.record_size == kAreaRecordSize &&
         bytes.size() == kAreaRecordSize;
}

SystemRecord system_of(const Bytes& bytes) {
  return decode_system_record(
      std::span<const std::uint8_t, kSystemRecordSize>(bytes.data(), kSystemRecordSize));
}
PauseRecord pause_of(const Bytes& bytes) {
  return decode_pause_record(std::span<const std::uint8_t, kPauseRecordSize>(bytes.data(), kPauseRecordSize));
}
AreaRecord area_of(const Bytes& bytes) {
  return decode_area_record(std::span<const std::uint8_t, kAreaRecordSize>(bytes.data(), kAreaRecordSize));
}

std::string address_of(const SystemAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node);
}
std::string address_of(const SystemRecord& system) {
  return address_of(SystemAddress{system.zone, system.net, system.node});
}

// Puts the comma before each phrase but the first, so callers can add phrases in any combination
// and still test for an empty text to learn that nothing differed.
void add(std::string* words, const std::string& more) {
  if (!words->empty()) *words += ", ";
  *words += more;
}

// Area numbers as "2, 5 and 9".
std::string numbers(const std::vector<int>& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // With 2, 5 and 9, i = 1 is not the last index and gives ", 5"; i = 2 is, since 2 + 1 == 3,
    // and gives " and 9".
    if (i > 0) text += i + 1 == list.size() ? " and " : ", ";
    text += std::to_string(list[i]);
  }
  return text;
}

// "area 2 linked, areas 3 and 5 unlinked" (kept: "kept area 2 linked", for
// the flags a paused system keeps).
void add_flag_changes(std::string* words, const std::array<std::uint8_t, kAreaFlagCount>& before,
                      const std::array<std::uint8_t, kAreaFlagCount>& after, const char* kept = "") {
  std::vector<int> linked;
  std::vector<int> unlinked;
  for (std::size_t area = 0; area < kAreaFlagCount; ++area) {
    // Only zero against nonzero counts, so a flag going from 1 to 2 is no change. The index
    // doubles as the area number that is printed.
    if ((before[area] != 0) == (after[area] != 0)) continue;
    (after[area] != 0 ? linked : unlinked).push_back(static_cast<int>(area));
  }
  if (!linked.empty())
    add(words, kept + std::string(linked.size() == 1 ? "area " : "areas ") + numbers(linked) + " linked");
  if (!unlinked.empty())
    add(words,
        kept + std::string(unlinked.size() == 1 ? "area " : "areas ") + numbers(unlinked) + " unlinked");
}

std::string system_change(const SystemRecord& before, const SystemRecord& after) {
  std::string words;
  add_flag_changes(&words, before.area_flags, after.area_flags);
  if (before.archive_code != after.archive_code)
    add(&words, std::string("archiver ") + archive_name(before.archive_code) + " to " +
                    archive_name(after.archive_code));
  if (before.attach_code != after.attach_code)
    add(&words, std::string("attach flag ") + attach_name(before.attach_code) + " to " +
                    attach_name(after.attach_code));
  if (before.access_level != after.access_level)
    add(&words,
        "access level " + std::to_string(before.access_level) + " to " + std::to_string(after.access_level));
  // The password itself is never shown: the journal's readers need not know it.
  if (before.areafix_password != after.areafix_password) add(&words, "password changed");
  // No compared field differed, yet the listing still needs words after its colon.
  if (words.empty()) words = "bytes after a text's end changed";
  return words;
}

std::string area_change(const AreaRecord& before, const AreaRecord& after) {
  std::string words;
  if (field_text(before.echo_tag) != field_text(after.echo_tag))
    add(&words, "tag " + field_text(before.echo_tag) + " to " + field_text(after.echo_tag));
  if (before.access_level != after.access_level)
    add(&words,
        "access level " + std::to_string(before.access_level) + " to " + std::to_string(after.access_level));
  if (field_text(before.area_name) != field_text(after.area_name))
    add(&words, "name " + field_text(before.area_name) + " to " + field_text(after.area_name));
  if (words.empty()) words = "bytes after a text's end changed";
  return words;
}

std::string settings_change(const Bytes& before, const Bytes& after) {
  static const char* const kNames[] = {"archive directory", "netmail directory", "inbound directory",
                                       "packet directory", "Dup.Dat directory"};
  std::string words;
  // The field offsets below are meant for a full settings record; in a shorter image they could
  // run past the end.
  if (before.size() < kConfigRecordSize || after.size() < kConfigRecordSize) return "settings written";
  const std::span<const FieldSpan> fields = config_record_fields();
  bool matrix = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldSpan& field = fields[i];
    if (std::equal(before.begin() + static_cast<std::ptrdiff_t>(field.offset),
                   before.begin() + static_cast<std::ptrdiff_t>(field.offset + field.width),
                   after.begin() + static_cast<std::ptrdiff_t>(field.offset)))
      continue;
    // A field's position decides its name: three fields for each matrix entry, then five
    // directories, then the switches. With 10 entries, field 31 would be kNames[1], "netmail
    // directory". A change to the order in config_record_fields must be made in both name tables
    // too.
    const std::size_t matrix_fields = 3 * kMatrixEntryCount;
    if (i < matrix_fields) {
      // Several address fields can differ at once; the flag lets the phrase in only the first
      // time.
      if (!matrix) add(&words, "matrix addresses");
      matrix = true;
    } else if (i < matrix_fields + 5) {
      add(&words, kNames[i - matrix_fields]);
    } else {
      static const char* const kSwitches[] = {"EMS cache",       "reserved byte", "cache size",
                                              "maximum systems", "send direct",   "Kestrel echomail ID",
                                              "point net"};
      add(&words, kSwitches[i - matrix_fields - 5]);
    }
  }
  return words.empty() ? "settings written unchanged" : words + " changed";
}

}  // namespace

std::string program_words(const JournalEntry& entry) {
  if (entry.program == "robot") return entry.detail.empty() ? "robot" : "robot, request " + entry.detail;
  if (entry.program == "undo") return "undo of " + entry.detail;
  return entry.detail.empty() ? entry.program : entry.program + ", " + entry.detail;
}

std::string record_words(const JournalEntry& entry) {
  // Size 0 marks a whole file, which has no record number and may hold digests alone, so it must
  // not reach the image lookup below.
  if (entry.record_size == 0) return entry.file;
  std::string words = entry.file + " record " + std::to_string(entry.index);
  // A removal has no image after it, so its record is named from the bytes before. One of the two
  // is there: parse_journal_line refuses entries with neither side, and digests on records.
  const Bytes& bytes = entry.after ? *entry.after : *entry.before;
  if (is_system(entry, bytes)) return words + ": system " + address_of(system_of(bytes));
  if (is_pause(entry, bytes)) return words + ": paused system " + address_of(pause_of(bytes).address);
  if (is_area(entry, bytes)) {
    const AreaRecord area = area_of(bytes);
    return words + ": area " + std::to_string(area.area_number) + " " + field_text(area.echo_tag);
  }
  return words;
}

// The tests go from what is missing to what can be compared. Past the first four, both images are
// there as bytes, which the decoding below needs.
std::string change_words(const JournalEntry& entry) {
  if (!journal_has_before(entry)) return entry.created_file ? "file created" : "added";
  if (!journal_has_after(entry)) return entry.deleted_file ? "removed, file deleted" : "removed";
  // There is a before side but no bytes, so before_digest must be set and can be read without a
  // test.
  if (!entry.before)
    return "replaced, its " + std::to_string(entry.before_digest->length) + " bytes before not kept";
  if (!entry.after) return "replaced";
  if (is_system(entry, *entry.before))
    return system_change(system_of(*entry.before), system_of(*entry.after));
  if (is_area(entry, *entry.before)) return area_change(area_of(*entry.before), area_of(*entry.after));
  if (is_pause(entry, *entry.before)) {
    std::string words;
    add_flag_changes(&words, pause_of(*entry.before).area_flags, pause_of(*entry.after).area_flags, "kept ");
    return words.empty() ? "bytes changed" : words;
  }
  if (entry.file == kConfigFileName) return settings_change(*entry.before, *entry.after);
  return "replaced";
}

// Expects the entries oldest change first, as journal_read returns them. Each run's list keeps
// that order, so front() is its earliest change and back() its newest. The lists hold pointers
// into entries, not copies.
std::string history_text(const std::vector<JournalEntry>& entries) {
  // Runs by their newest change, newest first.
  std::map<std::uint64_t, std::vector<const JournalEntry*>> runs;
  for (const JournalEntry& entry : entries) runs[entry.run].push_back(&entry);
  std::vector<const std::vector<const JournalEntry*>*> order;
  for (const auto& [run, list] : runs) order.push_back(&list);
  // Runs may overlap, so the run number does not settle the order. If run 9 holds changes 10 and
  // 15 and run 11 holds change 12, run 9 comes first, as 15 > 12. No list is empty, so back() is
  // valid.
  std::sort(order.begin(), order.end(),
            [](const auto* a, const auto* b) { return a->back()->change > b->back()->change; });
  std::string text;
  for (const auto* list : order) {
    const JournalEntry& first = *list->front();
    const JournalEntry& last = *list->back();
    text += "Run " + std::to_string(first.run) + ", " + first.program + ", " + local_time(first.time);
    if (last.time != first.time) text += " to " + local_time(last.time);
    text += ", " + std::to_string(list->size()) + (list->size() == 1 ? " change\n" : " changes\n");
    for (auto entry = list->rbegin(); entry != list->rend(); ++entry) {
      const JournalEntry& one = **entry;
      text += "  " + std::to_string(one.change) + "  " + local_time(one.time) + "  " + program_words(one) +
              "  " + record_words(one) + ": " + change_words(one) + "\n";
    }
  }
  return text;
}

// Works on a local value and writes *target only on success. "R57" loses its letter and gives
// whole_run with 57; "R" alone leaves an empty text and fails.
bool parse_undo_id(std::string_view text, UndoTarget* target) {
  UndoTarget parsed;
  if (!text.empty() && (text[0] == 'R' || text[0] == 'r')) {
    parsed.whole_run = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed.number);
  // A number too large for 64 bits makes from_chars report an error and does not wrap round. Zero
  // is refused, as journal_last_change uses it for "no change".
  if (error != std::errc() || end != text.data() + text.size() || parsed.number == 0) return false;
  *target = parsed;
  return true;
}

// Writes a capital R whatever was typed, so "r57" comes back as "R57".
std::string undo_id_text(const UndoTarget& target) {
  return (target.whole_run ? "R" : "") + std::to_string(target.number);
}
