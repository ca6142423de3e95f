/*
 * Makes the changes to the system, area and pause records, each as one call of the door with a
 * function that edits the records as they are at that moment. That function decodes what it needs,
 * alters the list or the bytes in place, and answers whether to write or leave the files. Where
 * several files change together, their order in the list passed to the door decides which is
 * written first and also which state index belongs to which file. Refusals, conflicts and whether
 * a record was found go back through flags set inside the function, beside the door's own result.
 */
#include "data/record_changes.h"

#include <array>
#include <set>
#include <span>
#include <vector>

#include "data/file_services.h"
#include "data/pause_file.h"
#include "data/record_fields.h"
#include "data/text_routines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The door hands out spans whose length is known only at run time, while the decoder wants a fixed
// size. The conversion checks nothing: the bytes must hold at least one whole record.
SystemRecord system_of(std::span<const std::uint8_t> bytes) {
  return decode_system_record(
      std::span<const std::uint8_t, kSystemRecordSize>(bytes.data(), kSystemRecordSize));
}
AreaRecord area_of(std::span<const std::uint8_t> bytes) {
  return decode_area_record(std::span<const std::uint8_t, kAreaRecordSize>(bytes.data(), kAreaRecordSize));
}

// Gives a new buffer of exactly one record, for records to be added and for the sides of a merge.
Bytes bytes_of(const SystemRecord& record) {
  Bytes bytes(kSystemRecordSize);
  encode_system_record(record, std::span<std::uint8_t, kSystemRecordSize>(bytes.data(), kSystemRecordSize));
  return bytes;
}
Bytes bytes_of(const AreaRecord& record) {
  Bytes bytes(kAreaRecordSize);
  encode_area_record(record, std::span<std::uint8_t, kAreaRecordSize>(bytes.data(), kAreaRecordSize));
  return bytes;
}

// Writes over the record where it lies, so its place in the list and its origin stay as they are.
void put(std::span<std::uint8_t> bytes, const SystemRecord& record) {
  encode_system_record(record, std::span<std::uint8_t, kSystemRecordSize>(bytes.data(), kSystemRecordSize));
}

// The address is captured by value, so the returned matcher can be kept after this call ends.
DoorMatch address_match(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  const SystemAddress wanted{zone, net, node};
  return [wanted](std::span<const std::uint8_t> bytes) {
    return encoded_system_address(bytes.first<kSystemRecordSize>()) == wanted;
  };
}

// Only the first record with the address is changed. The flag is set in the record as the file
// holds it now, not in a copy read earlier, so other programs' changes to the same record survive.
// The record is written even when the flag already had that value.
DoorResult set_flag(std::uint16_t zone, std::uint16_t net, std::uint16_t node, int area_number, bool receives,
                    bool* found) {
  return door_update_first(
      kSystemsDoorFile, address_match(zone, net, node),
      [&](std::span<std::uint8_t> bytes) {
        SystemRecord record = system_of(bytes);
        set_area_flag(record, area_number, receives);
        put(bytes, record);
        return DoorVerdict::kWrite;
      },
      found);
}

// Reduces a door result to one number for callers that know only error numbers; a busy door
// becomes access denied.
int error_number(const DoorResult& result) {
  if (result.busy) return kErrAccessDenied;
  return result.failure.error;
}

// Keeps the records for which keep holds (after change may have altered
// them): the rewrite of Pack, RMOV and the area deletion.
DoorVerdict keep_records(DoorFileState& file, const std::function<bool(DoorRecord&)>& keep) {
  // The kept records move over in their old order. The verdict is to write even when nothing was
  // dropped, because keep may have altered a record.
  std::vector<DoorRecord> kept;
  for (DoorRecord& record : file.records) {
    if (keep(record)) kept.push_back(std::move(record));
  }
  file.records = std::move(kept);
  return DoorVerdict::kWrite;
}

}  // namespace

DoorResult link_system_to_area(std::uint16_t zone, std::uint16_t net, std::uint16_t node, int area_number,
                               bool* found) {
  return set_flag(zone, net, node, area_number, true, found);
}

// Passes no found flag, so the caller does not learn from this whether the system had a record.
DoorResult unlink_system_from_area(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                                   int area_number) {
  return set_flag(zone, net, node, area_number, false, nullptr);
}

DoorResult add_system_record(const SystemRecord& record, int area_number, bool* linked) {
  *linked = false;
  // Built before the door is entered and used for every record there; it holds its own copy of the
  // address.
  const DoorMatch same_address = address_match(record.zone, record.net, record.node);
  return door_change(kSystemsDoorFile, [&](std::span<DoorFileState> files) {
    // Looking and adding happen in one change, so no other program can add the same address
    // between the two.
    for (DoorRecord& existing : files[0].records) {
      if (!same_address(existing.bytes)) continue;
      // Added by another program since the operator began: linked instead,
      // as the first lookup would have done.
      *linked = true;
      // Only the area's flag is added to the existing record; the other fields the caller passed
      // in are dropped.
      SystemRecord there = system_of(existing.bytes);
      set_area_flag(there, area_number, true);
      put(existing.bytes, there);
      return DoorVerdict::kWrite;
    }
    SystemRecord added = record;
    set_area_flag(added, area_number, true);
    // A record without an origin is a new one, not one read from the file.
    files[0].records.push_back(DoorRecord{bytes_of(added), std::nullopt});
    return DoorVerdict::kWrite;
  });
}

// Refuses an area whose number or tag is in use. The first clashing record in file order decides
// the reason: adding area 5 with tag X to a file holding area 3 with tag X and then area 5 with
// tag Y gives kTagUsed, because area 3 is met first. Within one record the number is checked
// before the tag.
DoorResult add_area_record(const AreaRecord& area, AreaRefusal* refusal) {
  *refusal = AreaRefusal::kNone;
  const std::string tag = field_text(area.echo_tag);
  return door_change(kAreaDoorFile, [&](std::span<DoorFileState> files) {
    for (const DoorRecord& existing : files[0].records) {
      const AreaRecord there = area_of(existing.bytes);
      if (there.area_number == area.area_number) {
        *refusal = AreaRefusal::kAreaDefined;
        return DoorVerdict::kLeave;
      }
      // same_text_nocase answers nonzero for equal texts, the reverse of strcmp.
      if (same_text_nocase(field_text(there.echo_tag).c_str(), tag.c_str()) != 0) {
        *refusal = AreaRefusal::kTagUsed;
        return DoorVerdict::kLeave;
      }
    }
    files[0].records.push_back(DoorRecord{bytes_of(area), std::nullopt});
    return DoorVerdict::kWrite;
  });
}

// Adds at the end without looking for the same address; a caller that must not create a second
// record uses add_system_record.
int append_system_record(const SystemRecord& record) {
  return error_number(door_change(kSystemsDoorFile, [&](std::span<DoorFileState> files) {
    files[0].records.push_back(DoorRecord{bytes_of(record), std::nullopt});
    return DoorVerdict::kWrite;
  }));
}

// Checks neither number nor tag, unlike add_area_record.
int append_area_record(const AreaRecord& record) {
  return error_number(door_change(kAreaDoorFile, [&](std::span<DoorFileState> files) {
    files[0].records.push_back(DoorRecord{bytes_of(record), std::nullopt});
    return DoorVerdict::kWrite;
  }));
}

// Clears the area's flag in every system and pause record and drops every area record with the
// number, not just the first. The states follow the order of the list below: 0 systems, 1 paused,
// 2 areas.
DoorResult delete_area_records(int area_number) {
  // systems.dat and the flags paused systems keep go first. Interrupted on
  // the way, the area is still in area.dat (the screen still shows it) with
  // fewer systems receiving it, and the next Del of it finishes the job. The
  // other order would leave flags of a deleted area that a later Add of the
  // same board would revive, for a system now or when it resumes.
  const DoorFile files[] = {kSystemsDoorFile, kPauseDoorFile, kAreaDoorFile};
  return door_change(files, [area_number](std::span<DoorFileState> states) {
    for (DoorRecord& system : states[0].records) {
      SystemRecord record = system_of(system.bytes);
      // Systems that do not receive the area are skipped, so their bytes are not encoded anew.
      if (!receives_area(record, area_number)) continue;
      set_area_flag(record, area_number, false);
      put(system.bytes, record);
    }
    for (DoorRecord& paused : states[1].records) {
      // A view of the record's own bytes, so encoding into it below changes the list directly.
      const std::span<std::uint8_t, kPauseRecordSize> bytes(paused.bytes.data(), kPauseRecordSize);
      PauseRecord record = decode_pause_record(bytes);
      // The flags cover areas 0 to kAreaFlagCount - 1. A number outside that has no flag to clear,
      // and using it as an index would write outside the array; its area record is still dropped
      // below.
      if (area_number < 0 || static_cast<std::size_t>(area_number) >= kAreaFlagCount) continue;
      record.area_flags[static_cast<std::size_t>(area_number)] = 0;
      encode_pause_record(record, bytes);
    }
    return keep_records(states[2], [area_number](DoorRecord& area) {
      return area_of(area.bytes).area_number != area_number;
    });
  });
}

// Removes every record of the address from both files, later duplicates included.
DoorResult remove_system_records(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  // The pause record goes first: interrupted between the two, the system is
  // still there, unpaused and with no area, which the next RMOV or Pack
  // removes; the other order would leave a pause record that a system added
  // later with the same address would take for its own.
  const SystemAddress address{zone, net, node};
  const DoorMatch same_address = address_match(zone, net, node);
  const DoorFile files[] = {kPauseDoorFile, kSystemsDoorFile};
  return door_change(files, [&](std::span<DoorFileState> states) {
    // An empty record tells set_pause_record to remove; when the system is not paused, the pause
    // list stays as it was.
    set_pause_record(states[0], address, std::nullopt);
    return keep_records(states[1], [&](DoorRecord& system) { return !same_address(system.bytes); });
  });
}

// Drops the systems that receive no area and are not paused.
DoorResult pack_system_records() {
  // A paused system holds no flag in systems.dat: its flags wait in the
  // pause file, read here under the same lock, so a pause made by the robot
  // just before cannot be missed.
  const DoorFile files[] = {kSystemsDoorFile, kPauseDoorFile};
  return door_change(files, [](std::span<DoorFileState> states) {
    // Collected once, so each system needs one lookup and not a pass over the whole pause file.
    std::set<SystemAddress> paused;
    for (const DoorRecord& record : states[1].records) paused.insert(encoded_pause_address(record.bytes));
    return keep_records(states[0], [&paused](DoorRecord& system) {
      const SystemRecord record = system_of(system.bytes);
      // Either reason keeps the record. A paused system with no flags left in systems.dat passes
      // only by the second.
      return receives_any_area(record) ||
             paused.count(SystemAddress{record.zone, record.net, record.node}) != 0;
    });
  });
}

// Saves an edit that may have taken a while. base is the record as the editing began, edited is
// the outcome, and the merge sets both against the record now in the file, so changes made
// meanwhile are not simply overwritten.
EditResult save_system_edit(const SystemRecord& base, const SystemRecord& edited) {
  EditResult result;
  const Bytes base_bytes = bytes_of(base);
  const Bytes edited_bytes = bytes_of(edited);
  // Looked up by the address in base, so an edit that changes the address still finds its record.
  result.door = door_update_first(
      kSystemsDoorFile, address_match(base.zone, base.net, base.node),
      [&](std::span<std::uint8_t> now) {
        Bytes merged;
        // On a conflict nothing is written and the caller learns of it through the result; any
        // other outcome is written.
        if (merge_record_fields(base_bytes, edited_bytes, now, system_record_fields(), &merged) ==
            MergeOutcome::kConflict) {
          result.conflict = true;
          return DoorVerdict::kLeave;
        }
        // The door gave a view of fixed length, so the merged record is copied into it.
        std::copy(merged.begin(), merged.end(), now.begin());
        return DoorVerdict::kWrite;
      },
      &result.found);
  return result;
}

// Saves the edit and the pause record in one change, so either both are written or, when the
// system is gone or the edit conflicts, neither is. A pause record given is stored; an empty one
// removes whatever pause record the address has.
EditResult save_system_edit_and_pause(const SystemRecord& base, const SystemRecord& edited,
                                      const std::optional<PauseRecord>& pause) {
  EditResult result;
  const Bytes base_bytes = bytes_of(base);
  const Bytes edited_bytes = bytes_of(edited);
  const SystemAddress address{base.zone, base.net, base.node};
  const DoorMatch same_address = address_match(base.zone, base.net, base.node);
  // The file that gains the flags is written first.
  const bool pause_first = pause.has_value();
  const DoorFile pause_first_order[] = {kPauseDoorFile, kSystemsDoorFile};
  const DoorFile record_first_order[] = {kSystemsDoorFile, kPauseDoorFile};
  const std::span<const DoorFile> files = pause_first ? std::span<const DoorFile>(pause_first_order)
                                                      : std::span<const DoorFile>(record_first_order);
  result.door = door_change(files, [&](std::span<DoorFileState> states) {
    // The state index follows the chosen order: with a pause record, state 0 is the pause file and
    // state 1 the systems; without one it is the other way round. Both places must use the same
    // test as the list above.
    DoorFileState& systems = states[pause_first ? 1 : 0];
    DoorFileState& paused = states[pause_first ? 0 : 1];
    DoorRecord* target = nullptr;
    for (DoorRecord& record : systems.records) {
      if (same_address(record.bytes)) {
        target = &record;
        break;
      }
    }
    // Left before the pause list is touched, so no pause record is made for a system that no
    // longer exists.
    if (target == nullptr) return DoorVerdict::kLeave;
    result.found = true;
    Bytes merged;
    if (merge_record_fields(base_bytes, edited_bytes, target->bytes, system_record_fields(), &merged) ==
        MergeOutcome::kConflict) {
      result.conflict = true;
      return DoorVerdict::kLeave;
    }
    target->bytes = std::move(merged);
    // Comes after the conflict check, so a refused edit leaves the pause record alone. The address
    // is the one from base, as in the search above.
    set_pause_record(paused, address, pause);
    return DoorVerdict::kWrite;
  });
  return result;
}

// Works like save_system_edit, but goes through the whole file itself, because a new tag has to be
// compared with those of all the other areas under the same lock.
EditResult save_area_edit(const AreaRecord& base, const AreaRecord& edited, bool* tag_taken) {
  EditResult result;
  *tag_taken = false;
  const Bytes base_bytes = bytes_of(base);
  const Bytes edited_bytes = bytes_of(edited);
  const std::string old_tag = field_text(base.echo_tag);
  const std::string new_tag = field_text(edited.echo_tag);
  // Compares the stored fields exactly, so a change of case counts here; the comparison without
  // case below then lets it through. "News" to "NEWS" needs no search, "News" to "Talk" does.
  const bool tag_changed = base.echo_tag != edited.echo_tag;
  result.door = door_change(kAreaDoorFile, [&](std::span<DoorFileState> files) {
    DoorRecord* target = nullptr;
    for (DoorRecord& record : files[0].records) {
      // The area is found by its number in base, and the first record with it counts.
      if (area_of(record.bytes).area_number == base.area_number) {
        target = &record;
        break;
      }
    }
    if (target == nullptr) return DoorVerdict::kLeave;
    result.found = true;
    // A tag changed only in case, or left as it was, is the area's own.
    if (tag_changed && same_text_nocase(new_tag.c_str(), old_tag.c_str()) == 0) {
      for (const DoorRecord& other : files[0].records) {
        // Skipped by its position in the list, not by its number, so another record with the same
        // number is still compared.
        if (&other == target) continue;
        if (same_text_nocase(field_text(area_of(other.bytes).echo_tag).c_str(), new_tag.c_str()) != 0) {
          *tag_taken = true;
          return DoorVerdict::kLeave;
        }
      }
    }
    // Reached only when the tag is free, so a taken tag is reported ahead of any conflict.
    Bytes merged;
    if (merge_record_fields(base_bytes, edited_bytes, target->bytes, area_record_fields(), &merged) ==
        MergeOutcome::kConflict) {
      result.conflict = true;
      return DoorVerdict::kLeave;
    }
    // Replaces the bytes and nothing else; the record stays in its place and keeps its origin.
    target->bytes = std::move(merged);
    return DoorVerdict::kWrite;
  });
  return result;
}
