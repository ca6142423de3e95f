#include "platform/key_decoder.h"

#include "base/cp437.h"

namespace {

constexpr char kEsc = '\x1b';

// CSI sequences ending in a letter: ESC [ <params> <final>, and the SS3
// forms ESC O <final>. Scan codes of the PC keyboard.
struct FinalKey {
  char final_byte;
  int scan;
  int ctrl_scan;  // with the Ctrl modifier; 0: same as scan
};
constexpr FinalKey kFinalKeys[] = {
    {'A', 72, 0},
    {'B', 80, 0},
    {'C', 77, 116},
    {'D', 75, 115},
    {'H', 71, 119},
    {'F', 79, 117},
    {'P', 59, 0},
    {'Q', 60, 0},
    {'R', 61, 0},
    {'S', 62, 0},
    {'Z', 15, 0},
    // rxvt sends SS3 a..d for Ctrl with the cursor keys.
    {'a', 72, 0},
    {'b', 80, 0},
    {'c', 116, 0},
    {'d', 115, 0},
};

// CSI <number> ~ sequences.
struct TildeKey {
  int number;
  int scan;
  int ctrl_scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, 71, 119}, {7, 71, 119}, {4, 79, 117}, {8, 79, 117}, {2, 82, 0},  {3, 83, 0},
    {5, 73, 0},   {6, 81, 0},   {11, 59, 0},  {12, 60, 0},  {13, 61, 0}, {14, 62, 0},
    {15, 63, 0},  {17, 64, 0},  {18, 65, 0},  {19, 66, 0},  {20, 67, 0}, {21, 68, 0},
};

// The Linux console's F1..F5: ESC [ [ A..E.
constexpr int kLinuxFunctionScan[] = {59, 60, 61, 62, 63};

DecodeResult key_event(std::size_t used, int key) {
  DecodeResult result;
  result.status = DecodeStatus::kEvent;
  result.used = used;
  result.event.kind = InputKind::kKey;
  result.event.key = key;
  return result;
}

DecodeResult not_mine(std::size_t used) {
  DecodeResult result;
  result.status = DecodeStatus::kNotMine;
  result.used = used;
  return result;
}

DecodeResult need_more() { return DecodeResult{}; }

// Modifier parameter of xterm's "1;5D" form: 5 means Ctrl (3 Alt, 2 Shift,
// combinations add); bit 2 of (modifier - 1) is Ctrl.
bool has_ctrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4) != 0; }

DecodeResult final_key(std::size_t used, char final_byte, int modifier) {
  for (const FinalKey& entry : kFinalKeys) {
    if (entry.final_byte == final_byte) {
      const int scan = has_ctrl(modifier) && entry.ctrl_scan != 0 ? entry.ctrl_scan : entry.scan;
      return key_event(used, -scan);
    }
  }
  return not_mine(used);
}

// The buttons of a report's low two bits; 3 is a release in the older form.
constexpr int kBitOfButton[4] = {kButtonLeft, kButtonMiddle, kButtonRight, 0};
constexpr int kMotionBit = 32;
constexpr int kWheelBit = 64;

bool inside_page(int column, int row) { return column <= kScreenColumns && row <= kScreenRows; }

DecodeResult mouse_event(std::size_t used, int column, int row, int held, int pressed, int wheel) {
  DecodeResult result;
  result.status = DecodeStatus::kEvent;
  result.used = used;
  result.event.kind = InputKind::kMouse;
  // Only a release comes from outside the page (see decode_input); it is
  // put at the nearest cell.
  result.event.pixel_x = ((column < kScreenColumns ? column : kScreenColumns) - 1) * kPixelsPerCell;
  result.event.pixel_y = ((row < kScreenRows ? row : kScreenRows) - 1) * kPixelsPerCell;
  result.event.buttons = held;
  result.event.pressed = pressed;
  result.event.wheel = wheel;
  return result;
}

// A wheel report: 64 up, 65 down (66 and 67, sideways, are not mine).
DecodeResult wheel_event(std::size_t used, int code, int column, int row, int held) {
  if ((code & 3) > 1 || !inside_page(column, row)) return not_mine(used);
  return mouse_event(used, column, row, held, 0, (code & 3) == 0 ? -1 : 1);
}

DecodeResult sgr_mouse(std::string_view params, char final_byte, std::size_t used, int& held) {
  int numbers[3] = {0, 0, 0};
  int index = 0;
  for (char c : params.substr(1)) {
    if (c == ';') {
      if (++index > 2) return not_mine(used);
    } else if (c >= '0' && c <= '9') {
      numbers[index] = numbers[index] * 10 + (c - '0');
      if (numbers[index] > 100000) return not_mine(used);
    } else {
      return not_mine(used);
    }
  }
  if (index != 2 || numbers[1] < 1 || numbers[2] < 1) return not_mine(used);
  const int code = numbers[0];
  const int column = numbers[1];
  const int row = numbers[2];
  if (code & kWheelBit)
    return final_byte == 'M' ? wheel_event(used, code, column, row, held) : not_mine(used);
  const bool motion = (code & kMotionBit) != 0;
  const bool release = !motion && final_byte == 'm';
  if (!release && !inside_page(column, row)) return not_mine(used);
  const int bit = kBitOfButton[code & 3];
  int pressed = 0;
  if (release) {
    held &= ~bit;
  } else if (!motion) {
    held |= bit;
    pressed = bit;
  }
  return mouse_event(used, column, row, held, pressed, 0);
}

// The older mouse report ESC [ M b x y, each byte 32 more than its value
// (terminals without the SGR form, such as screen and the Linux console,
// send it).
DecodeResult legacy_mouse(std::string_view bytes, int& held) {
  constexpr std::size_t kLength = 6;
  if (bytes.size() < kLength) return need_more();
  const int code = static_cast<unsigned char>(bytes[3]) - 32;
  const int column = static_cast<unsigned char>(bytes[4]) - 32;
  const int row = static_cast<unsigned char>(bytes[5]) - 32;
  if (code < 0 || column < 1 || row < 1) return not_mine(kLength);
  if (code & kWheelBit) return wheel_event(kLength, code, column, row, held);
  const bool motion = (code & kMotionBit) != 0;
  // This form does not say which button went up: a release lets go of all.
  const int bit = kBitOfButton[code & 3];
  const bool release = !motion && bit == 0;
  if (!release && !inside_page(column, row)) return not_mine(kLength);
  int pressed = 0;
  if (release) {
    held = 0;
  } else if (!motion) {
    pressed = bit & ~held;
    held |= bit;
  }
  return mouse_event(kLength, column, row, held, pressed, 0);
}

// bytes starts with ESC [.
DecodeResult decode_csi(std::string_view bytes, int& held) {
  if (bytes.size() < 3) return need_more();
  if (bytes[2] == 'M') return legacy_mouse(bytes, held);
  if (bytes[2] == '[') {  // Linux console function keys
    if (bytes.size() < 4) return need_more();
    const char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return key_event(4, -kLinuxFunctionScan[letter - 'A']);
    return not_mine(4);
  }
  // Parameters and intermediates run up to the final byte 0x40..0x7E.
  std::size_t end = 2;
  while (end < bytes.size() &&
         (static_cast<unsigned char>(bytes[end]) < 0x40 || static_cast<unsigned char>(bytes[end]) > 0x7E)) {
    if (static_cast<unsigned char>(bytes[end]) < 0x20 || end > 64) return not_mine(end);  // broken
    ++end;
  }
  if (end == bytes.size()) return need_more();
  const std::string_view params = bytes.substr(2, end - 2);
  const char final_byte = bytes[end];
  const std::size_t used = end + 1;
  if (!params.empty() && params[0] == '<') {
    if (final_byte != 'M' && final_byte != 'm') return not_mine(used);
    return sgr_mouse(params, final_byte, used, held);
  }
  int first = 0;
  int modifier = 0;
  bool second = false;
  for (char c : params) {
    if (c == ';') {
      if (second) return not_mine(used);
      second = true;
    } else if (c >= '0' && c <= '9') {
      int& target = second ? modifier : first;
      target = target * 10 + (c - '0');
      if (target > 1000) return not_mine(used);
    } else {
      return not_mine(used);
    }
  }
  if (final_byte == '~') {
    for (const TildeKey& entry : kTildeKeys) {
      if (entry.number == first) {
        const int scan = has_ctrl(modifier) && entry.ctrl_scan != 0 ? entry.ctrl_scan : entry.scan;
        return key_event(used, -scan);
      }
    }
    return not_mine(used);
  }
  // Old xterm sends ESC [ 5 D for Ctrl-Left: the number is the modifier.
  if (!second && first > 1) modifier = first;
  return final_key(used, final_byte, modifier);
}

DecodeResult decode_escape(std::string_view bytes, int waited_ms, int& held) {
  if (bytes.size() == 1) return waited_ms >= kEscapeWaitMs ? key_event(1, 27) : need_more();
  if (bytes[1] == '[') {
    const DecodeResult result = decode_csi(bytes, held);
    // A sequence cut short for too long was no sequence: Escape, then the rest.
    if (result.status == DecodeStatus::kNeedMore && waited_ms >= kSequenceWaitMs) return key_event(1, 27);
    return result;
  }
  if (bytes[1] == 'O') {
    if (bytes.size() < 3) return waited_ms >= kEscapeWaitMs ? key_event(1, 27) : need_more();
    return final_key(3, bytes[2], 0);
  }
  // Escape followed by anything else: the Escape key, then that on its own.
  return key_event(1, 27);
}

DecodeResult decode_utf8(std::string_view bytes, int waited_ms) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return not_mine(1);
  }
  for (std::size_t i = 1; i < length && i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return not_mine(i);
  }
  if (bytes.size() < length) return waited_ms >= kSequenceWaitMs ? not_mine(bytes.size()) : need_more();
  std::size_t glyph_length = 0;
  const int code = cp437_from_text_glyph(bytes.substr(0, length), glyph_length);
  // Only codes above 127 come this way; the stand-in glyphs are file-only.
  if (code < 128 || code == 255 || glyph_length != length) return not_mine(length);
  return key_event(length, code);
}

}  // namespace

int decode_wait_left_ms(int waited_ms) {
  if (waited_ms < kEscapeWaitMs) return kEscapeWaitMs - waited_ms;
  if (waited_ms < kSequenceWaitMs) return kSequenceWaitMs - waited_ms;
  return 1;
}

DecodeResult decode_input(std::string_view bytes, int waited_ms, int& held_buttons) {
  if (bytes.empty()) return need_more();
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == static_cast<unsigned char>(kEsc)) return decode_escape(bytes, waited_ms, held_buttons);
  if (first == 0x00 || first == 0x03) return key_event(1, -3);
  if (first == 0x7F || first == 0x08) return key_event(1, 8);
  if (first < 0x80) return key_event(1, first);
  return decode_utf8(bytes, waited_ms);
}
