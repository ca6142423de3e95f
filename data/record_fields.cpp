/*
 * Compares three copies of a record byte for byte within each listed field and builds the merge on
 * a copy of now, so bytes outside the fields keep now's value even when mine changed them.
 */
#include "data/record_fields.h"

#include <algorithm>
#include <cassert>

namespace {

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, const FieldSpan& field) {
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(field.offset),
                    a.begin() + static_cast<std::ptrdiff_t>(field.offset + field.width),
                    b.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

}  // namespace

MergeOutcome merge_record_fields(std::span<const std::uint8_t> base, std::span<const std::uint8_t> mine,
                                 std::span<const std::uint8_t> now, std::span<const FieldSpan> fields,
                                 std::vector<std::uint8_t>* merged, std::vector<std::size_t>* conflicting) {
  assert(base.size() == mine.size() && mine.size() == now.size());
  merged->assign(now.begin(), now.end());
  if (conflicting != nullptr) conflicting->clear();
  bool conflict = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldSpan& field = fields[i];
    assert(field.offset + field.width <= base.size());
    if (same(base, mine, field)) continue;                   // not changed here: now's value stays
    if (same(base, now, field) || same(mine, now, field)) {  // changed here only, or to the same value
      std::copy_n(mine.begin() + static_cast<std::ptrdiff_t>(field.offset), field.width,
                  merged->begin() + static_cast<std::ptrdiff_t>(field.offset));
      continue;
    }
    // A field with base 5, mine 7 and now 9 lands here. The loop goes on after it, so that
    // conflicting lists all such fields and not just the first.
    conflict = true;
    if (conflicting != nullptr) conflicting->push_back(i);
  }
  if (!conflict) return MergeOutcome::kMerged;
  // Other fields may already have been copied from mine, so merged is reset to keep a half-applied
  // edit from reaching the caller.
  merged->assign(now.begin(), now.end());
  return MergeOutcome::kConflict;
}
