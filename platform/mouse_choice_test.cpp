/*
 * Runs choose_mouse over a table of made-up terminals, then checks the exact strings that switch
 * the modes off. No terminal or environment variable is read, since each case hands in its facts
 * directly.
 */
#include "platform/mouse_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(MouseChoice, EachTerminalGetsAPointerItCanUse) {
  struct Case {
    const char* name;
    // Filled by position: the setting, the terminal type, then has_kmous, gpm_running and
    // on_virtual_console. Swapping two of those bools in MouseFacts would still compile and
    // silently change what the cases mean.
    MouseFacts facts;
    MouseKind kind;
    const char* modes_on;
  } cases[] = {
      {"xterm",
       {nullptr, "xterm-256color", true, false, false},
       MouseKind::kReal,
       "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"},
      {"tmux",
       {nullptr, "tmux-256color", true, false, false},
       MouseKind::kReal,
       "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"},
      {"vt100 has no kmous", {nullptr, "vt100", false, false, false}, MouseKind::kKeyboard, ""},
      {"linux without gpm", {nullptr, "linux", true, false, true}, MouseKind::kKeyboard, ""},
      {"linux with gpm", {nullptr, "linux", true, true, true}, MouseKind::kReal, "\x1b[?1000h"},
      {"linux-16color with gpm",
       {nullptr, "linux-16color", true, true, true},
       MouseKind::kReal,
       "\x1b[?1000h"},
      {"linux over ssh", {nullptr, "linux", true, true, false}, MouseKind::kKeyboard, ""},
      {"LMX_MOUSE=keyboard", {"keyboard", "xterm", true, false, false}, MouseKind::kKeyboard, ""},
      {"LMX_MOUSE=off", {"off", "xterm", true, false, false}, MouseKind::kKeyboard, ""},
      {"LMX_MOUSE=none", {"none", "xterm", true, false, false}, MouseKind::kNone, ""},
      {"LMX_MOUSE=other",
       {"yes", "xterm", true, false, false},
       MouseKind::kReal,
       "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MouseChoice choice = choose_mouse(c.facts);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.modes_on, c.modes_on);
    // Checks only that the off string is present exactly when the on string is, so no case
    // switches a mode on without a string to undo it; the next test compares the contents.
    EXPECT_EQ(choice.modes_off.empty(), choice.modes_on.empty());
  }
}

TEST(MouseChoice, ModesAreTurnedOffInReverseOrder) {
  const MouseChoice choice = choose_mouse({nullptr, "xterm", true, false, false});
  EXPECT_EQ(choice.modes_off, "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l");
  EXPECT_EQ(choose_mouse({nullptr, "linux", true, true, true}).modes_off, "\x1b[?1000l");
}

}  // namespace
