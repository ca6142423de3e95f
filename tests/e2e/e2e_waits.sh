#!/usr/bin/env bash
# How lmx waits for the operator, in the real program under tmux: keys and
# clicks in the order they come, in every mouse mode, without CPU use.
#
#   e2e_waits.sh <lmx> <mkdemo> <recdump> <case>
#
#   page_keys     with a working mouse, PgDn typed right after the click that
#                 opens the configuration editor turns to page 2, and PgDn /
#                 PgUp typed while the mouse moves over the pages turn them
#                 every time
#   double_click  a double click on OK of the notification's failure box
#                 closes the box only; the menu item under it stays closed
#   no_mouse      LMX_MOUSE=none: the traffic report's reset question, the
#                 notification's failure box and configuration page 1 are
#                 answered and left with keys, using no CPU while they wait
#   wheel         the board list scrolled with the wheel shows full rows, and
#                 a click chooses the board shown on its row
#   dumb          TERM=dumb (no cursor motion) is refused with the cause
set -uo pipefail
LMX=$1 MKDEMO=$2 RECDUMP=$3 CASE=$4
source "$(dirname "$0")/../support/tmux_driver.sh"
e2e_require_tmux

expect_idle() { e2e_expect_idle lmx 3 "$1"; }

# wait_or_fail <row> <column> <text> <what failed>: up to five seconds.
wait_or_fail() {
  local i
  for i in $(seq 1 50); do
    e2e_match_text "$1" "$2" "$3" >/dev/null && return 0
    sleep 0.1
  done
  fail "$4"
}

start_lmx() {
  ln -sf "$LMX" "$E2E_DIR/lmx"
  e2e_type "./lmx; echo status=\$?"
  e2e_key Enter
  e2e_wait_text 1 23 "Larkmesh Control System, v1.0"
}

# Exit Program, and lmx ends.
leave_menu() {
  if [ "${1:-}" = keys ]; then e2e_type 5; else e2e_click 17 40; fi
  e2e_wait_gone lmx
}

# The notification run over the demo, its netmail folder missing so that
# every message fails. Keys only: the name, zone 1, net 234, node 1.
notify_until_failure_box() {
  rm -rf "$E2E_DIR/netmail"
  e2e_wait_for "Your Name"
  e2e_type "Jane Operator"
  e2e_key Enter
  e2e_type 1
  e2e_key Enter
  e2e_type 234
  e2e_key Enter
  e2e_type 1
  e2e_key Enter
  e2e_wait_for "Some Messages Could Not Be Written!"
}

case $CASE in
page_keys)
  e2e_start
  (cd "$E2E_DIR" && "$MKDEMO" >/dev/null) || fail "mkdemo failed"
  start_lmx
  for round in $(seq 1 10); do
    # The click and the key as one write: the key comes while the menu opens the editor.
    e2e_type $'\e[<0;31;12M\e[<0;31;12m\e[6~'
    wait_or_fail 2 2 "Dup.Dat Storage" "round $round: PgDn right after the click was lost"
    e2e_move 15 40
    e2e_key PPage
    wait_or_fail 1 31 "Matrix Addresses" "round $round: PgUp on page 2 was lost"
    e2e_move 16 41
    e2e_key NPage
    wait_or_fail 2 2 "Dup.Dat Storage" "round $round: PgDn on page 1 was lost"
    e2e_move 15 42
    e2e_key PPage
    wait_or_fail 1 31 "Matrix Addresses" "round $round: the second PgUp was lost"
    # No keyboard pointer was drawn (black on green) anywhere.
    e2e_capture "$E2E_DIR/page.txt"
    if at=$("$E2E_PANE_CHECK" "$E2E_DIR/page.txt" find_bg 0 0 2); then
      fail "round $round: a key became a keyboard-pointer move (a pointer at $at)"
    fi
    sleep 0.6  # past the double-click interval
    e2e_click 21 3  # Exit
    e2e_wait_text 5 24 "System And Area Control Files"
    sleep 0.6
  done
  leave_menu
  ;;
double_click)
  e2e_start
  (cd "$E2E_DIR" && "$MKDEMO" >/dev/null) || fail "mkdemo failed"
  start_lmx
  e2e_click 8 30  # Echo Notification System
  notify_until_failure_box
  # The box's OK (rows 11-13, columns 37-42) lies over the menu's
  # "Import & Export Configuration" (rows 10-12).
  e2e_click 12 39
  e2e_click 12 39
  e2e_wait_text_gone "Some Messages Could Not Be Written!" || fail "OK did not close the box"
  sleep 1
  e2e_expect_text 5 24 "System And Area Control Files"
  e2e_screen | grep -qF "Matrix Addresses" && fail "the second click opened the configuration editor"
  leave_menu
  ;;
no_mouse)
  E2E_ENV="LMX_MOUSE=none"
  e2e_start
  (cd "$E2E_DIR" && "$MKDEMO" >/dev/null) || fail "mkdemo failed"
  start_lmx
  # The traffic report's question: N keeps the statistics.
  e2e_type 4
  e2e_wait_for "Reset Traffic Database?"
  expect_idle "the reset question"
  e2e_type n
  e2e_wait_text_gone "Reset Traffic Database?" || fail "N did not answer the reset question"
  [ -f "$E2E_DIR/echostat.dat" ] || fail "N deleted echostat.dat"
  # Again, and Escape answers "No" as well.
  e2e_type 4
  e2e_wait_for "Reset Traffic Database?"
  e2e_key Escape
  e2e_wait_text_gone "Reset Traffic Database?" || fail "Escape did not answer the reset question"
  [ -f "$E2E_DIR/echostat.dat" ] || fail "Escape deleted echostat.dat"
  # The notification's failure box: Enter is its OK.
  e2e_type 2
  notify_until_failure_box
  expect_idle "the notification's failure box"
  e2e_key Enter
  e2e_wait_text_gone "Some Messages Could Not Be Written!" || fail "Enter did not close the failure box"
  # Configuration page 1: Escape leaves, and so does E (Exit).
  e2e_type 3
  e2e_wait_text 1 31 "Matrix Addresses"
  expect_idle "configuration page 1"
  e2e_key Escape
  e2e_wait_text 5 24 "System And Area Control Files"
  e2e_type 3
  e2e_wait_text 1 31 "Matrix Addresses"
  e2e_type p
  e2e_wait_text 2 2 "Dup.Dat Storage"
  e2e_key Escape
  e2e_wait_text 1 31 "Matrix Addresses"
  e2e_type e
  e2e_wait_text 5 24 "System And Area Control Files"
  expect_idle "the main menu"
  leave_menu keys
  ;;
wheel)
  e2e_start
  (cd "$E2E_DIR" && "$MKDEMO" >/dev/null) || fail "mkdemo failed"
  # Sixty boards, "Board 01" to "Board 60": the list shows twenty at a time.
  : >"$E2E_DIR/msgboard.bbs"
  for number in $(seq -w 1 60); do
    { printf 'Board %s' "$number"; head -c 268 /dev/zero; } >>"$E2E_DIR/msgboard.bbs"
  done
  rm -f "$E2E_DIR/area.dat"
  start_lmx
  e2e_click 5 30
  e2e_wait_text 1 1 "Area No."
  sleep 0.6
  e2e_click 14 61  # Area Add
  e2e_wait_text 2 31 "Board 01"
  # The bar stays on row 2 (item 0) while the wheel turns the list: three
  # rows a notch, as far as its end.
  for notch in $(seq 1 25); do
    e2e_type $'\e[<65;40;10M'
  done
  sleep 0.5
  for row in $(seq 2 21); do
    e2e_expect_text "$row" 31 "Board $((row + 39))"
  done
  # A click on row 15 chooses what it shows.
  e2e_click 15 35
  e2e_wait_for "Enter ECHO Tag"
  e2e_type WHEEL.TEST
  e2e_key Enter
  e2e_wait_for "Area Access Level"
  e2e_key Enter
  sleep 0.5
  dump=$(cd "$E2E_DIR" && "$RECDUMP" area.dat) || fail "recdump failed"
  echo "$dump" | grep -qx 'area_name "Board 54"' || fail "area.dat got: $dump"
  echo "$dump" | grep -qx 'area_number 54' || fail "area.dat got: $dump"
  e2e_click 17 71
  e2e_wait_text 5 24 "System And Area Control Files"
  leave_menu
  ;;
dumb)
  e2e_start
  ln -sf "$LMX" "$E2E_DIR/lmx"
  e2e_type "TERM=dumb ./lmx 2> dumb.txt; echo \$? > dumb_status.txt"
  e2e_key Enter
  for _ in $(seq 1 50); do [ -s "$E2E_DIR/dumb_status.txt" ] && break; sleep 0.1; done
  [ "$(cat "$E2E_DIR/dumb_status.txt")" = 1 ] || fail "status $(cat "$E2E_DIR/dumb_status.txt") on a dumb terminal"
  grep -qF 'lmx: the terminal type "dumb" (TERM) cannot move the cursor' "$E2E_DIR/dumb.txt" ||
    fail "dumb: $(cat "$E2E_DIR/dumb.txt")"
  ;;
*)
  echo "unknown case $CASE" >&2
  exit 2
  ;;
esac
echo "ok: $CASE"
