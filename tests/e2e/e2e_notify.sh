#!/usr/bin/env bash
# The real lmx in tmux, driven with the keyboard pointer (LMX_MOUSE=keyboard):
# main-menu item "Echo Notification System" over the fixture installation
# (three systems of zone 2, one of zone 1, send_direct on). The messages
# written must equal the expected ones byte for byte except the date.
# With "full" as third argument the netmail folder is instead a full 16 KiB
# tmpfs (mounted in a user and mount namespace of the run's own): no message
# can be written, the box must say so with its counts, no message file may be
# left, and OK must close the box (status 77 where such namespaces are not
# permitted).
# Usage: e2e_notify.sh <lmx binary> <fixtures folder> [full]
set -euo pipefail
lmx=$1
fixtures=$2
full=${3:-}
source "$(dirname "$0")/../support/lmx_keyboard_session.sh"

if [ -n "$full" ]; then
  unshare -rm true 2> /dev/null || { echo "user and mount namespaces are not permitted; skipped"; exit 77; }
fi
lmx_session_prepare notify
cp "$fixtures/installation/"* "$dir/"
mkdir "$dir/mail"

if [ -n "$full" ]; then
  # Inside the namespace the folder is filled up, lmx runs, and the folder's
  # listing is kept for the checks below (the mount ends with the namespace).
  lmx_session_start_shell "unshare -rm sh -c \"mount -t tmpfs -o size=16k tmpfs mail &&
    (dd if=/dev/zero of=mail/filler bs=4k count=16 2> /dev/null; true); '$lmx'; ls -A mail > listing.txt\""
else
  lmx_session_start "$lmx"
fi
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

if [ -n "$full" ]; then
  wait_for "Some Messages Could Not Be Written!"
  screen | grep -qF "Written: 0           Failed: 3" || fail "the counts"
  keys Enter  # the pointer stands on OK: Enter is its left click
  for _ in $(seq 1 50); do
    screen | grep -qF "Some Messages Could Not Be Written!" || break
    sleep 0.1
  done
  screen | grep -qF "Some Messages Could Not Be Written!" && fail "OK did not close the box"
  wait_for "Echo Notification System"
  repeat Down 9  # Exit Program: rows 16 to 18
  keys Enter
  for _ in $(seq 1 50); do
    [ -f "$dir/listing.txt" ] && break
    sleep 0.1
  done
  [ "$(cat "$dir/listing.txt" 2> /dev/null)" = "filler" ] || fail "left in the folder: $(cat "$dir/listing.txt")"
  echo "echo notification on a full folder end to end: ok"
  exit 0
fi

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
