#!/usr/bin/env bash
# End-to-end runs of lmx's main menu in tmux.
#   tui_menu_test.sh <lmx> menu      cells, colours and shadow; idle CPU; Exit Program
#                                    leaves the terminal as it was
#   tui_menu_test.sh <lmx> signal    SIGTERM restores the terminal, status 0
#   tui_menu_test.sh <lmx> keyboard  LMX_MOUSE=keyboard: the keyboard pointer reaches Exit
#   tui_menu_test.sh <lmx> resize    a window below 80x25 gets a message; growing it
#                                    back repaints the menu
#   tui_menu_test.sh <lmx> directory lmx -d DIR runs the menu in DIR
source "$(dirname "$0")/tmux_driver.sh"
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
  pid=$(e2e_pid_of "$(basename "$LMX")")
  [ -n "$pid" ] || fail "no lmx process"
  ticks_per_second=$(getconf CLK_TCK)
  read -r -a stat_before <"/proc/$pid/stat"
  start_ns=$(date +%s%N)
  sleep 10
  read -r -a stat_after <"/proc/$pid/stat"
  end_ns=$(date +%s%N)
  used=$(( (stat_after[13] + stat_after[14]) - (stat_before[13] + stat_before[14]) ))
  elapsed_ms=$(( (end_ns - start_ns) / 1000000 ))
  # percent of one core, in hundredths: used ticks over elapsed time
  hundredths=$(( used * 1000 * 100 * 100 / ticks_per_second / elapsed_ms ))
  printf 'lmx idle at the menu: %d CPU ticks (%d per s) in %d ms = %d.%02d%% of a core\n' \
    "$used" "$ticks_per_second" "$elapsed_ms" $((hundredths / 100)) $((hundredths % 100))
  [ "$hundredths" -lt 100 ] || fail "lmx used 1% of a core or more while idle"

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
  E2E_ENV="LMX_MOUSE=keyboard"
  e2e_start
  prepare_screen
  start_lmx
  # The pointer starts in the middle (12, 40), a button's lower edge in 50,
  # and is drawn with the colours exchanged.
  e2e_expect_attr 12 40 05
  e2e_key Down Down Down Down Down
  sleep 0.3
  e2e_expect_attr 12 40 50
  e2e_expect_attr 17 40 75
  e2e_key Enter
  expect_terminal_restored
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
*)
  echo "unknown case $CASE" >&2
  exit 2
  ;;
esac
echo "ok: $CASE"
