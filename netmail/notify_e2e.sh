#!/usr/bin/env bash
# The real lmx in tmux, driven with the keyboard pointer (LMX_MOUSE=keyboard):
# main-menu item "Echo Notification System" over the fixture installation
# (three systems of zone 2, one of zone 1, send_direct on). The messages
# written must equal the expected ones byte for byte except the date.
# Usage: notify_e2e.sh <lmx binary> <fixtures folder>
set -euo pipefail
lmx=$1
fixtures=$2
source "$(dirname "$0")/../tests/support/lmx_keyboard_session.sh"

lmx_session_prepare notify
cp "$fixtures/installation/"* "$dir/"
mkdir "$dir/mail"

lmx_session_start "$lmx"
# The pointer starts at (12, 40); the notification's button is rows 7 to 9.
repeat Up 4
keys Enter
wait_for "Your NODE Address"
keys Enter  # an empty name is not taken
keys -l "Jane Operator"
keys Enter
keys 2 Enter
keys -l 201
keys Enter
keys 1 Enter
wait_for "Echo Notification System"
for _ in $(seq 1 50); do
  [ -f "$dir/mail/4.msg" ] && break
  sleep 0.1
done
sleep 0.3

actual=$(cd "$dir/mail" && ls | sort | tr '\n' ' ')
[ "$actual" = "2.msg 3.msg 4.msg " ] || fail "messages written: $actual"
for number in 2 3 4; do
  want="$fixtures/expected/$number.msg"
  got="$dir/mail/$number.msg"
  # Every byte but the 20 of dateTime (offset 144), which holds the time of the run.
  cmp -s <(head -c 144 "$want") <(head -c 144 "$got") || fail "$number.msg: names or subject differ"
  cmp -s <(tail -c +165 "$want") <(tail -c +165 "$got") || fail "$number.msg: header numbers or text differ"
  date_field=$(head -c 164 "$got" | tail -c 20 | tr -d '\0')
  [[ "$date_field" =~ ^[0-3][0-9]\ [A-Z][a-z][a-z]\ [0-9][0-9]\ \ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ ]] ||
    fail "$number.msg: date field '$date_field'"
done

# Exit Program: the pointer is back on (8, 40); rows 16 to 18.
repeat Down 9
keys Enter
expect_menu_closed
echo "echo notification end to end: ok"
