/*
 * Feeds literal terminal byte strings to decode_input and checks the keys, mouse events, byte
 * counts and held buttons that come back. Plain key cases go through decode_all, which drains a
 * whole string at a fixed long wait. Timing and mouse cases call the decoder directly, so that
 * they can choose the wait and look at the status. The decoder keeps no state of its own: the held
 * mask lives in each test and is passed by reference, so in the mouse tests the order of the calls
 * matters.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes everything as if the bytes had waited long enough; keys only.
std::vector<int> decode_all(std::string bytes) {
  std::vector<int> keys;
  int held = 0;
  while (!bytes.empty()) {
    // At 1000 ms both kEscapeWaitMs and kSequenceWaitMs have passed, so cut-short input is settled
    // at once: a lone Escape becomes 27, half a UTF-8 character is dropped.
    const DecodeResult result = decode_input(bytes, 1000, held);
    // Without this exit the loop would spin forever on such an answer, since it takes no bytes.
    if (result.status == DecodeStatus::kNeedMore) break;
    if (result.status == DecodeStatus::kEvent && result.event.kind == InputKind::kKey)
      keys.push_back(result.event.key);
    // 0 marks one dropped run of bytes, however long. It can't be mistaken for a key, because a
    // NUL byte decodes to -3. Mouse events leave no mark at all.
    if (result.status == DecodeStatus::kNotMine) keys.push_back(0);
    bytes.erase(0, result.used);
  }
  return keys;
}

// The Ctrl cases reach their codes by different routes. In "1;5D" the second number is the
// modifier, and (5 - 1) & 4 is set, giving 115. In "5D" the only number is taken as the modifier.
// "Od" has its own table entry. Shift in "1;2A" gives (2 - 1) & 4 = 0, so plain 72 stays.
TEST(KeyDecoder, SequencesBecomeNegatedScanCodes) {
  struct Case {
    const char* bytes;
    int key;
  } cases[] = {
      {"\x1b[A", -72},     {"\x1b[B", -80},   {"\x1bOA", -72},     {"\x1b[D", -75},     {"\x1b[C", -77},
      {"\x1b[5~", -73},    {"\x1b[6~", -81},  {"\x1b[Z", -15},     {"\x1b[H", -71},     {"\x1b[F", -79},
      {"\x1b[1~", -71},    {"\x1b[4~", -79},  {"\x1bOH", -71},     {"\x1b[2~", -82},    {"\x1b[3~", -83},
      {"\x1bOP", -59},     {"\x1b[11~", -59}, {"\x1b[[A", -59},    {"\x1b[[E", -63},    {"\x1b[15~", -63},
      {"\x1b[17~", -64},   {"\x1b[21~", -68}, {"\x1b[1;5D", -115}, {"\x1b[1;5C", -116}, {"\x1b[1;5H", -119},
      {"\x1b[1;5F", -117}, {"\x1b[5D", -115}, {"\x1bOd", -115},    {"\x1b[1;2A", -72},  {"\x1b[1;5~", -119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    // Comparing the whole vector also proves that the sequence was consumed in full; a leftover
    // byte would show up as an extra key.
    EXPECT_EQ(decode_all(c.bytes), std::vector<int>{c.key});
  }
}

TEST(KeyDecoder, CharactersControlKeysAndUtf8) {
  EXPECT_EQ(decode_all("aZ7 "), (std::vector<int>{'a', 'Z', '7', ' '}));
  EXPECT_EQ(decode_all("\x03"), std::vector<int>{-3}) << "Ctrl-C is a key";
  // Built by count, because a literal holding only NUL would convert to an empty string and decode
  // nothing.
  EXPECT_EQ(decode_all(std::string(1, '\0')), std::vector<int>{-3}) << "Ctrl-2";
  EXPECT_EQ(decode_all("\x7f\x08\r\t"), (std::vector<int>{8, 8, 13, 9}));
  EXPECT_EQ(decode_all("é"), std::vector<int>{130});
  EXPECT_EQ(decode_all("░"), std::vector<int>{176});
  // The lead byte E2 promises three bytes and only two came; both go in one drop, hence a single
  // 0.
  EXPECT_EQ(decode_all("\xe2\x82"), std::vector<int>{0}) << "cut short for too long";
  EXPECT_EQ(decode_all("€"), std::vector<int>{0}) << "no code page 437 code";
}

TEST(KeyDecoder, LoneEscapeWaitsThenIsTheEscapeKey) {
  int held = 0;
  EXPECT_EQ(decode_input("\x1b", 0, held).status, DecodeStatus::kNeedMore);
  // Exactly at the limit, because the decoder compares with >=.
  const DecodeResult late = decode_input("\x1b", kEscapeWaitMs, held);
  EXPECT_EQ(late.status, DecodeStatus::kEvent);
  EXPECT_EQ(late.event.key, 27);
  EXPECT_EQ(decode_input("\x1b[1;", 0, held).status, DecodeStatus::kNeedMore);
  // A byte other than [ or O after Escape settles the matter without any wait, and only the Escape
  // is taken.
  EXPECT_EQ(decode_all("\x1bx"), (std::vector<int>{27, 'x'}));
  EXPECT_EQ(decode_all("\x1b[99~q"), (std::vector<int>{0, 'q'})) << "unknown sequences are dropped whole";
}

// The input wait sleeps until the decoder can next decide: never past a
// decision (no added latency) and in at most two wake-ups per unfinished
// input (no polling every millisecond while a sequence is cut short).
TEST(KeyDecoder, UnfinishedInputIsDecidedWithinTwoWaits) {
  const char* unfinished[] = {"\x1b",       "\x1bO",   "\x1b[", "\x1b[1;5",
                              "\x1b[<0;10", "\x1b[M ", "\xc3",  "\xe2\x82"};
  for (const char* bytes : unfinished) {
    for (int start : {0, 1, 39, 40, 41, 250, 499}) {
      SCOPED_TRACE(testing::Message()
                   << testing::PrintToString(std::string(bytes)) << " after " << start << " ms");
      int held = 0;
      // Some starts are already past the decision, such as a lone Escape from 40 ms on, and leave
      // nothing to wait for.
      if (decode_input(bytes, start, held).status != DecodeStatus::kNeedMore) continue;
      int waited = start;
      int wakeups = 0;
      // The cap of 10 ends the loop if the decoder never decides. For "\x1b[" from 0 ms the waits
      // are 40 and then 460, which makes two wake-ups.
      for (; decode_input(bytes, waited, held).status == DecodeStatus::kNeedMore && wakeups < 10; ++wakeups) {
        const int wait = decode_wait_left_ms(waited);
        ASSERT_GE(wait, 1);
        // One millisecond before the planned wake-up the answer must still be open.
        EXPECT_EQ(decode_input(bytes, waited + wait - 1, held).status, DecodeStatus::kNeedMore)
            << "slept past the decision";
        waited += wait;
      }
      EXPECT_LE(wakeups, 2);
    }
  }
}

TEST(KeyDecoder, SgrMouseReportsTrackButtonsAndPosition) {
  int held = 0;
  DecodeResult press = decode_input("\x1b[<0;24;5M", 0, held);
  ASSERT_EQ(press.status, DecodeStatus::kEvent);
  EXPECT_EQ(press.used, 10u);
  EXPECT_EQ(press.event.kind, InputKind::kMouse);
  // Reports count cells from 1 and pixels from 0, so column 24 becomes (24 - 1) * 8 = 184.
  EXPECT_EQ(press.event.pixel_x, 23 * 8);
  EXPECT_EQ(press.event.pixel_y, 4 * 8);
  EXPECT_EQ(press.event.pressed, kButtonLeft);
  EXPECT_EQ(press.event.buttons, kButtonLeft);

  DecodeResult drag = decode_input("\x1b[<32;30;6M", 0, held);
  EXPECT_EQ(drag.event.pressed, 0) << "motion with a button held is no press";
  EXPECT_EQ(drag.event.buttons, kButtonLeft);
  EXPECT_EQ(drag.event.pixel_x, 29 * 8);

  DecodeResult right = decode_input("\x1b[<2;30;6M", 0, held);
  EXPECT_EQ(right.event.pressed, kButtonRight);
  EXPECT_EQ(right.event.buttons, kButtonLeft | kButtonRight);
  // Lets go of the left button only; the result is ignored, but held carries the change into the
  // next call.
  decode_input("\x1b[<0;30;6m", 0, held);
  DecodeResult release = decode_input("\x1b[<2;30;6m", 0, held);
  EXPECT_EQ(release.event.buttons, 0);
  EXPECT_EQ(held, 0);

  // 35 is the motion bit 32 plus 3, no button; column 80, row 25 is the last cell still on the
  // page.
  DecodeResult hover = decode_input("\x1b[<35;80;25M", 0, held);
  EXPECT_EQ(hover.event.pixel_x, 79 * 8);
  EXPECT_EQ(hover.event.pixel_y, 24 * 8);
  EXPECT_EQ(hover.event.buttons, 0);
  EXPECT_EQ(decode_input("\x1b[<64;3;3M", 0, held).event.wheel, -1) << "wheel up";
  EXPECT_EQ(decode_input("\x1b[<0;0;3M", 0, held).status, DecodeStatus::kNotMine) << "positions start at 1";
  EXPECT_EQ(decode_input("\x1b[<1;3;3M", 0, held).event.pressed, kButtonMiddle);
}

TEST(KeyDecoder, LegacyMouseReportsToo) {
  int held = 0;
  // Left press at column 24, row 5 (1-based), then the release.
  const DecodeResult press =
      decode_input(std::string("\x1b[M") + char(32) + char(32 + 24) + char(32 + 5), 0, held);
  ASSERT_EQ(press.status, DecodeStatus::kEvent);
  EXPECT_EQ(press.used, 6u);
  EXPECT_EQ(press.event.pixel_x, 23 * 8);
  EXPECT_EQ(press.event.pixel_y, 4 * 8);
  EXPECT_EQ(press.event.pressed, kButtonLeft);
  // Button value 3 names no button, so this release clears the whole mask.
  const DecodeResult release =
      decode_input(std::string("\x1b[M") + char(32 + 3) + char(32 + 24) + char(32 + 5), 0, held);
  EXPECT_EQ(release.event.buttons, 0);
  EXPECT_EQ(release.event.pressed, 0);
  // Four of the six bytes have arrived, and no time has passed.
  EXPECT_EQ(decode_input("\x1b[M!", 0, held).status, DecodeStatus::kNeedMore);
}

// Bit 64 marks a wheel report and the low two bits give the direction, so 81 = 64 + 16 + 1 is
// still a notch down.
TEST(KeyDecoder, WheelNotchesInBothReportForms) {
  struct Case {
    std::string bytes;
    DecodeStatus status;
    int wheel;
  } cases[] = {
      {"\x1b[<64;10;5M", DecodeStatus::kEvent, -1},
      {"\x1b[<65;10;5M", DecodeStatus::kEvent, 1},
      {"\x1b[<81;10;5M", DecodeStatus::kEvent, 1},    // with Ctrl
      {"\x1b[<66;10;5M", DecodeStatus::kNotMine, 0},  // sideways
      {"\x1b[<65;10;5m", DecodeStatus::kNotMine, 0},  // no wheel "release"
      {std::string("\x1b[M") + char(32 + 64) + char(32 + 10) + char(32 + 5), DecodeStatus::kEvent, -1},
      {std::string("\x1b[M") + char(32 + 65) + char(32 + 10) + char(32 + 5), DecodeStatus::kEvent, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    // Starts with a button down, so that a wheel report wrongly handled as a press or release
    // would show in the mask.
    int held = kButtonLeft;
    const DecodeResult result = decode_input(c.bytes, 0, held);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(held, kButtonLeft) << "the wheel changes no button";
    if (c.status != DecodeStatus::kEvent) continue;
    EXPECT_EQ(result.event.wheel, c.wheel);
    EXPECT_EQ(result.event.pressed, 0);
    EXPECT_EQ(result.event.pixel_x, 9 * 8);
    EXPECT_EQ(result.event.pixel_y, 4 * 8);
  }
}

// A larger window reports cells past column 79 and row 24: presses, moves
// and wheel notches there lie on no cell; a release there still lets go.
TEST(KeyDecoder, ReportsOutsideThePageAreNotClicks) {
  struct Case {
    std::string bytes;
    int held_before;
    DecodeStatus status;
    int held_after;
  } cases[] = {
      {"\x1b[<0;81;5M", 0, DecodeStatus::kNotMine, 0},
      {"\x1b[<0;10;26M", 0, DecodeStatus::kNotMine, 0},
      {"\x1b[<2;120;40M", 0, DecodeStatus::kNotMine, 0},
      {"\x1b[<35;81;5M", 0, DecodeStatus::kNotMine, 0},
      {"\x1b[<32;81;5M", kButtonLeft, DecodeStatus::kNotMine, kButtonLeft},
      {"\x1b[<64;81;5M", 0, DecodeStatus::kNotMine, 0},
      {"\x1b[<0;81;30m", kButtonLeft, DecodeStatus::kEvent, 0},
      {"\x1b[<0;80;25M", 0, DecodeStatus::kEvent, kButtonLeft},
      {std::string("\x1b[M") + char(32) + char(32 + 81) + char(32 + 5), 0, DecodeStatus::kNotMine, 0},
      {std::string("\x1b[M") + char(32 + 3) + char(32 + 81) + char(32 + 5), kButtonLeft, DecodeStatus::kEvent,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    int held = c.held_before;
    const DecodeResult result = decode_input(c.bytes, 0, held);
    EXPECT_EQ(result.status, c.status);
    // Checked for dropped reports too: a rejected press must not leave a button held, and a
    // rejected drag must not let one go.
    EXPECT_EQ(held, c.held_after);
    if (result.status != DecodeStatus::kEvent) continue;
    // A release at column 81, row 30 is pulled back to the nearest cell, pixels 632 and 192.
    EXPECT_LE(result.event.pixel_x, 79 * 8);
    EXPECT_LE(result.event.pixel_y, 24 * 8);
  }
}

}  // namespace
