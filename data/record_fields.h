// Records as lists of fields, so that a change begun on an older copy of a
// record is applied as a change of fields to the record as it is now: an
// operator who edited a system's password while the robot linked it to an
// area keeps both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One field of a record: where it lies and how wide it is. A text field is
// one field over its whole width, so its bytes after the NUL go with it.
struct FieldSpan {
  std::size_t offset = 0;
  std::size_t width = 0;
};

enum class MergeOutcome {
  kMerged,    // *merged holds now's record with the fields mine changed
  kConflict,  // mine and now changed one field to different values
};

// Three copies of one record: base as an edit began, mine as the edit left
// it, now as the file holds it. Every field that mine changed from base is
// taken from mine, every other from now (bytes outside the fields too).
// Where now changed the same field from base to another value than mine,
// the outcome is kConflict and *merged is now unchanged; *conflicting (when
// given) gets the fields' indexes. All three must have one size.
MergeOutcome merge_record_fields(std::span<const std::uint8_t> base, std::span<const std::uint8_t> mine,
                                 std::span<const std::uint8_t> now, std::span<const FieldSpan> fields,
                                 std::vector<std::uint8_t>* merged,
                                 std::vector<std::size_t>* conflicting = nullptr);
