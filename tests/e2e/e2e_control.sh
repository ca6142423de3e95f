#!/usr/bin/env bash
# End-to-end runs of the System And Area Control screen in the real lmx, in
# tmux, over the demo installation that mkdemo lays out (area 1 "Local Sysop
# Lounge" first in area.dat, received by 1:234/5 and 2:200/40).
#
#   e2e_control.sh <lmx> <mkdemo> <recdump> mouse|keyboard
#
# mouse:    adds the new system 3:30/3 to area 1 with SGR clicks and typed
#           answers, checks the columns and the record, and leaves.
# keyboard: the same operator without a mouse (LMX_MOUSE=keyboard): tags
#           2:200/40 with the keyboard pointer, unlinks it with Del, leaves.
set -uo pipefail
LMX=$1 MKDEMO=$2 RECDUMP=$3 MODE=$4
source "$(dirname "$0")/../support/tmux_driver.sh"

[ "$MODE" = keyboard ] && E2E_ENV=(LMX_MOUSE=keyboard)
e2e_start
(cd "$E2E_DIR" && "$MKDEMO" >/dev/null) || fail "mkdemo failed"

# The keyboard pointer: Home and PgUp bring it to (0, 0), then cursor keys
# walk it to the cell, and Enter is the left button.
POINTER_ROW=0 POINTER_COLUMN=0
press() {
  if [ "$MODE" = mouse ]; then
    e2e_click "$1" "$2"
  else
    local keys=(Home PgUp PgUp PgUp PgUp PgUp PgUp PgUp) i
    for ((i = 0; i < $1; i++)); do keys+=(Down); done
    for ((i = 0; i < $2; i++)); do keys+=(Right); done
    e2e_key "${keys[@]}" Enter
  fi
  sleep 0.3
}
answer() { e2e_type "$1"; e2e_key Enter; sleep 0.3; }

e2e_type_command "$LMX"
e2e_key Enter
e2e_wait_text 5 24 "System And Area Control Files"
press 5 30
e2e_wait_text 1 1 "Area No."
e2e_expect_text 1 10 "1   "
e2e_expect_text 1 26 "Local Sysop Lounge"
e2e_expect_text 3 1 "1:234/5"
e2e_expect_text 4 1 "2:200/40"
e2e_expect_attr 3 1 7F

if [ "$MODE" = mouse ]; then
  press 3 61                    # System Add
  e2e_wait_text 9 22 "Enter Zone Number"
  answer 3
  e2e_wait_text 9 22 "Enter Net Number"
  answer 30
  e2e_wait_text 9 22 "Enter Node Number"
  answer 3
  e2e_wait_text 9 23 "Areafix Password"
  answer e2e
  e2e_wait_text 1 19 "Select Archive Type"
  press 7 27                    # Zip
  e2e_wait_text 4 20 "Select File Attach Attr."
  press 13 30                   # Normal
  e2e_wait_text 6 20 "System Access Levl"
  answer 5
  e2e_wait_text 5 1 "3:30/3"
else
  press 4 3                     # tag 2:200/40
  e2e_expect_attr 4 10 0E         # (the pointer itself stands on column 3)
  press 6 61                    # System Del
  e2e_wait_text 4 1 "        "
  e2e_expect_text 3 1 "1:234/5"
fi

press 17 71                     # Exit
e2e_wait_text 5 24 "System And Area Control Files"
press 17 30                     # Exit Program
e2e_wait_gone lmx

dump=$(cd "$E2E_DIR" && "$RECDUMP" systems.dat) || fail "recdump failed"
if [ "$MODE" = mouse ]; then
  # Appended after the five demo systems, flagged for area 1 only.
  want='record 5
zone 3
net 30
node 3
archive_code "Z" (Pkzip)
attach_code "N" (Normal)
area_flags 1
access_level 5
areafix_password "E2E"'
  last=$(echo "$dump" | sed -n "/^record 5$/,/^areafix_password/p")
  [ "$last" = "$want" ] || fail "new system record: $last"
else
  # 2:200/40 (the fourth record) keeps areas 2 and 8 only.
  flags=$(echo "$dump" | sed -n '/^record 3$/,/^record 4$/p' | grep '^area_flags')
  [ "$flags" = "area_flags 2 8" ] || fail "2:200/40 has $flags"
fi
records=5
[ "$MODE" = mouse ] && records=6
[ "$(stat -c %s "$E2E_DIR/systems.dat")" = $((records * 1022)) ] || fail "systems.dat is not $records records long"
echo "control e2e ($MODE): ok"
