#!/usr/bin/env bash
# End-to-end runs of lmx's main menu in tmux.
#   e2e_tui_menu.sh <lmx> menu      cells, colours and shadow; idle CPU; Exit Program
#                                    leaves the terminal as it was
#   e2e_tui_menu.sh <lmx> signal    SIGTERM restores the terminal, status 0
#   e2e_tui_menu.sh <lmx> keyboard  LMX_MOUSE=keyboard: the keyboard pointer reaches Exit
#   e2e_tui_menu.sh <lmx> resize    a window below 80x25 gets a message; growing it
#                                    back repaints the menu
#   e2e_tui_menu.sh <lmx> directory lmx -d DIR runs the menu in DIR
#   e2e_tui_menu.sh <lmx> colours   256 colours: the PC palette's entries, never the
#                                    terminal's own 16
#   e2e_tui_menu.sh <lmx> vt100     no padding text, no colours; the keyboard pointer
#                                    in reverse video reaches Exit
#   e2e_tui_menu.sh <lmx> linux     the Linux console's type without gpm: no mouse
#                                    modes, the keyboard pointer, readable bright letters
#   e2e_tui_menu.sh <lmx> small     80x24: the notice, keys and clicks ignored, one
#                                    resize request, q leaves
#   e2e_tui_menu.sh <lmx> outside   a 100x30 window: clicks beyond the page do nothing
#   e2e_tui_menu.sh <lmx> unknown   TERM unknown or unset: the cause, status 1
source "$(dirname "$0")/../support/tmux_driver.sh"
LMX=$1
CASE=$2

# Something on the screen and a cursor away from the corner, to be put back.
prepare_screen() {
  e2e_type "printf 'caller line one\\ncaller line two\\n'; stty -a > stty_before.txt"
  e2e_key Enter
  sleep 0.3
  e2e_capture "$E2E_DIR/before.txt"
  BEFORE_CURSOR=$(e2e_cursor)
}

start_lmx() {
  # A short command line whatever the build path: a line that wraps would move
  # the status line the checks below look for.
  ln -sf "$LMX" "$E2E_DIR/lmx"
  e2e_type "./lmx; echo status=\$?; stty -a > stty_after.txt"
  e2e_key Enter
  e2e_wait_text 1 23 "Larkmesh Control System, v1.0"
}

expect_terminal_restored() {
  e2e_wait_text 4 0 "status=0"
  sleep 0.3
  cmp -s "$E2E_DIR/stty_before.txt" "$E2E_DIR/stty_after.txt" || fail "terminal modes differ after lmx"
  e2e_capture "$E2E_DIR/after.txt"
  # The caller's lines are back, in their colours, with the command line of
  # lmx after them.
  diff <(head -n 3 "$E2E_DIR/before.txt") <(head -n 3 "$E2E_DIR/after.txt") >&2 ||
    fail "the caller's screen was not put back"
  read -r _ _ visible <<<"$(e2e_cursor)"
  [ "$visible" = 1 ] || fail "cursor hidden after lmx"
}

# The keyboard pointer starts in the middle (12, 40), a button's lower edge
# in 50, and is drawn in its own colours: a bright white letter on green
# there, black on green on the 5F label row. Five rows down is Exit Program.
keyboard_pointer_to_exit() {
  e2e_expect_attr 12 40 2F
  e2e_key Down Down Down Down Down
  sleep 0.3
  e2e_expect_attr 12 40 50
  e2e_expect_attr 17 40 20
  e2e_key Enter
  expect_terminal_restored
}

case $CASE in
menu)
  e2e_start
  prepare_screen
  start_lmx
  e2e_expect_text 0 1 "┌───"
  e2e_expect_attr 0 1 50
  e2e_expect_attr 0 73 5D
  e2e_expect_attr 19 1 50
  e2e_expect_attr 19 40 5D
  e2e_expect_attr 1 23 5F
  e2e_expect_text 5 24 "System And Area Control Files"
  e2e_expect_text 17 31 "Exit Program"
  e2e_expect_text 4 23 "┌"
  e2e_expect_attr 4 23 5D
  e2e_expect_attr 4 53 50
  e2e_expect_attr 6 30 50
  e2e_expect_attr 5 23 5D
  e2e_expect_attr 5 53 50
  # The shadow: rows 1-19 at columns 75 and 76, row 20 at columns 2-76.
  for cell in "1 75" "10 76" "19 75" "20 2" "20 40" "20 76"; do
    e2e_expect_attr $cell 08
  done
  [ "$(e2e_attr_at 0 75)" != 08 ] || fail "no shadow expected at 0,75"
  [ "$(e2e_attr_at 20 1)" != 08 ] || fail "no shadow expected at 20,1"
  read -r _ _ visible <<<"$(e2e_cursor)"
  [ "$visible" = 0 ] || fail "the text cursor shows while the menu waits"

  # Idle for 10 s at the menu, with the pointer resting on it.
  e2e_move 10 30
  e2e_expect_idle "$(basename "$LMX")" 10 "the menu"

  # Ctrl-C is a key the menu leaves alone; a click in the band but between
  # rows does nothing; Exit Program ends.
  e2e_key C-c
  e2e_click 2 30
  e2e_click 5 22
  sleep 0.3
  e2e_expect_text 1 23 "Larkmesh"
  e2e_click 17 40
  expect_terminal_restored
  ;;
signal)
  e2e_start
  prepare_screen
  start_lmx
  kill -TERM "$(e2e_pid_of "$(basename "$LMX")")"
  expect_terminal_restored
  ;;
keyboard)
  E2E_ENV=(LMX_MOUSE=keyboard)
  e2e_start
  prepare_screen
  start_lmx
  keyboard_pointer_to_exit
  ;;
resize)
  e2e_start
  prepare_screen
  start_lmx
  e2e_tmux resize-window -t e2e -x 70 -y 20
  e2e_wait_text 0 0 "The terminal is too small"
  e2e_tmux resize-window -t e2e -x 80 -y 25
  e2e_wait_text 1 23 "Larkmesh Control System, v1.0"
  e2e_expect_attr 1 23 5F
  e2e_expect_attr 20 40 08
  e2e_click 17 40
  expect_terminal_restored
  ;;
directory)
  e2e_start
  mkdir "$E2E_DIR/node"
  ln -sf "$LMX" "$E2E_DIR/lmx"
  e2e_type "./lmx -d node; echo status=\$?"
  e2e_key Enter
  e2e_wait_text 1 23 "Larkmesh Control System, v1.0"
  pid=$(e2e_pid_of lmx)
  [ -n "$pid" ] || fail "no lmx process"
  [ "$(readlink "/proc/$pid/cwd")" = "$(cd "$E2E_DIR/node" && pwd -P)" ] ||
    fail "the menu runs in $(readlink "/proc/$pid/cwd"), not in node"
  e2e_click 17 40
  e2e_wait_text 1 0 "status=0"
  ;;
colours)
  e2e_start
  e2e_record_bytes "$E2E_DIR/bytes.log"
  prepare_screen
  start_lmx
  # PC bright white is entry 231, magenta 127, light grey 248 (#a8a8a8 for #aaaaaa).
  grep -qF $'\e[38;5;231m' "$E2E_DIR/bytes.log" || fail "bright white not drawn as entry 231"
  grep -qF $'\e[48;5;127m' "$E2E_DIR/bytes.log" || fail "magenta not drawn as entry 127"
  if grep -qE $'\e\\[(3[0-7]|4[0-7]|9[0-7])m' "$E2E_DIR/bytes.log"; then
    fail "one of the terminal's own 16 colours was used"
  fi
  e2e_expect_attr 1 23 5F
  e2e_expect_attr 0 73 5D
  e2e_click 17 40
  expect_terminal_restored
  ;;
vt100)
  E2E_ENV=(TERM=vt100)
  e2e_start
  e2e_record_bytes "$E2E_DIR/bytes.log"
  prepare_screen
  start_lmx
  # No mouse in the vt100 entry: the keyboard pointer, drawn by turning the
  # cell's reverse video over (12,40 is a black-on-magenta frame line).
  style=$("$E2E_PANE_CHECK" <(e2e_tmux capture-pane -e -p -N -t e2e) style 12 40)
  [ "$style" = plain ] || fail "pointer at 12,40 shows as \"$style\""
  style=$("$E2E_PANE_CHECK" <(e2e_tmux capture-pane -e -p -N -t e2e) style 12 41)
  [ "$style" = reverse ] || fail "frame line at 12,41 shows as \"$style\""
  e2e_key Down Down Down Down Down
  sleep 0.3
  style=$("$E2E_PANE_CHECK" <(e2e_tmux capture-pane -e -p -N -t e2e) style 17 40)
  [ "$style" = "bold reverse" ] || fail "pointer at 17,40 shows as \"$style\""
  e2e_key Enter
  expect_terminal_restored
  if grep -qF '$<' "$E2E_DIR/bytes.log"; then fail "terminfo padding reached the terminal"; fi
  if grep -qE $'\e\\[(3[0-7]|4[0-7]|9[0-7])m' "$E2E_DIR/bytes.log"; then fail "colours sent to a vt100"; fi
  ;;
linux)
  E2E_ENV=(TERM=linux)
  e2e_start
  e2e_record_bytes "$E2E_DIR/bytes.log"
  prepare_screen
  start_lmx
  if grep -qE $'\e\\[\\?100[0-6]h' "$E2E_DIR/bytes.log"; then fail "mouse modes requested of the console"; fi
  # 8 colours: light magenta lines on magenta (5D) are drawn bright white.
  e2e_expect_attr 0 73 5F
  keyboard_pointer_to_exit
  ;;
small)
  E2E_ENV=(TERM=xterm-256color)
  e2e_start
  e2e_record_bytes "$E2E_DIR/bytes.log"
  e2e_tmux resize-window -t e2e -x 80 -y 24
  ln -sf "$LMX" "$E2E_DIR/lmx"
  e2e_type "./lmx; echo status=\$? > status.txt"
  e2e_key Enter
  e2e_wait_text 0 0 "The terminal is too small: lmx needs 80 columns and 25 rows (now 80x24). Make"
  e2e_expect_text 1 0 "the window larger (or the font smaller) to go on, or press q or Ctrl-C to leave"
  e2e_expect_text 2 0 "lmx."
  # Keys and clicks meant for the hidden menu do nothing (Exit is at 17,40).
  e2e_click 17 40
  e2e_key Enter
  e2e_type "x1"
  sleep 0.5
  [ -n "$(e2e_pid_of lmx)" ] || fail "lmx ended on a key or click meant for the hidden menu"
  e2e_tmux resize-window -t e2e -x 80 -y 25
  e2e_wait_text 1 23 "Larkmesh Control System, v1.0"
  sleep 0.5
  [ -n "$(e2e_pid_of lmx)" ] || fail "input typed under the notice reached the menu"
  e2e_tmux resize-window -t e2e -x 30 -y 3
  e2e_wait_text 0 0 "Terminal too small (30x3, lmx"
  e2e_expect_text 2 0 "press q to leave."
  requests=$(grep -oF $'\e[8;25;80t' "$E2E_DIR/bytes.log" | wc -l)
  [ "$requests" = 1 ] || fail "the window was asked to resize $requests times, not once"
  e2e_type q
  e2e_wait_gone lmx
  sleep 0.3
  [ "$(cat "$E2E_DIR/status.txt")" = "status=0" ] || fail "q ended lmx with $(cat "$E2E_DIR/status.txt")"
  ;;
outside)
  e2e_start
  e2e_tmux resize-window -t e2e -x 100 -y 30
  prepare_screen
  start_lmx
  # Beyond column 79 or row 24 lies no cell: right of Exit Program, below it.
  e2e_click 17 85
  e2e_click 27 40
  e2e_click 29 99
  sleep 0.5
  [ -n "$(e2e_pid_of lmx)" ] || fail "a click outside the page chose a menu item"
  e2e_expect_text 1 23 "Larkmesh"
  e2e_click 17 40
  expect_terminal_restored
  ;;
unknown)
  e2e_start
  ln -sf "$LMX" "$E2E_DIR/lmx"
  e2e_type "TERM=nosuchterm ./lmx 2> no_entry.txt; echo \$? > no_entry_status.txt"
  e2e_key Enter
  e2e_type "env -u TERM ./lmx 2> unset.txt; echo \$? > unset_status.txt"
  e2e_key Enter
  for i in $(seq 1 50); do [ -s "$E2E_DIR/unset_status.txt" ] && break; sleep 0.1; done
  [ "$(cat "$E2E_DIR/no_entry_status.txt")" = 1 ] || fail "status $(cat "$E2E_DIR/no_entry_status.txt") without an entry"
  [ "$(cat "$E2E_DIR/unset_status.txt")" = 1 ] || fail "status $(cat "$E2E_DIR/unset_status.txt") without TERM"
  grep -qF 'lmx: the terminal type "nosuchterm" (TERM) has no terminfo entry' "$E2E_DIR/no_entry.txt" ||
    fail "no entry: $(cat "$E2E_DIR/no_entry.txt")"
  grep -qF 'lmx: TERM is not set' "$E2E_DIR/unset.txt" || fail "unset: $(cat "$E2E_DIR/unset.txt")"
  ;;
*)
  echo "unknown case $CASE" >&2
  exit 2
  ;;
esac
echo "ok: $CASE"
