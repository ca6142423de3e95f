/*
 * Turns the facts found about a terminal into a pointer kind and a pair of escape strings by a
 * chain of early returns. A return that sets nothing hands back the default, the keyboard pointer
 * with empty strings, so the order of the tests decides which fact wins.
 */
#include "platform/mouse_choice.h"

#include <string_view>

namespace {

constexpr char kXtermModesOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char kXtermModesOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr char kConsoleModesOn[] = "\x1b[?1000h";
constexpr char kConsoleModesOff[] = "\x1b[?1000l";

bool is_linux_console(std::string_view type) { return type.starts_with("linux"); }

}  // namespace

MouseChoice choose_mouse(const MouseFacts& facts) {
  MouseChoice choice;
  if (facts.lmx_mouse != nullptr) {
    const std::string_view setting = facts.lmx_mouse;
    if (setting == "none") {
      choice.kind = MouseKind::kNone;
      return choice;
    }
    if (setting == "keyboard" || setting == "off" || setting == "0" || setting == "no") return choice;
  }
  // A setting not listed above, such as "yes" or an empty one, falls through to here as if it were
  // unset.
  if (!facts.has_kmous) return choice;
  if (is_linux_console(facts.terminal_type)) {
    if (!facts.gpm_running || !facts.on_virtual_console) return choice;
    choice.kind = MouseKind::kReal;
    choice.modes_on = kConsoleModesOn;
    choice.modes_off = kConsoleModesOff;
    return choice;
  }
  choice.kind = MouseKind::kReal;
  choice.modes_on = kXtermModesOn;
  choice.modes_off = kXtermModesOff;
  return choice;
}
