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
source "$(dirname "$0")/../support/tmux_driver.sh"
e2e_require_tmux

if [ -n "$full" ]; then
  unshare -rm true 2> /dev/null || { echo "user and mount namespaces are not permitted; skipped"; exit 77; }
fi
e2e_prepare
cp "$fixtures/installation/"* "$E2E_DIR/"
mkdir "$E2E_DIR/mail"

if [ -n "$full" ]; then
  # Inside the namespace the folder is filled up, lmx runs, and the folder's
  # listing is kept for the checks below (the mount ends with the namespace).
  e2e_start_lmx_keyboard unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs mail &&
    (dd if=/dev/zero of=mail/filler bs=4k count=16 2> /dev/null; true); "$0"; ls -A mail > listing.txt' "$lmx"
else
  e2e_start_lmx_keyboard "$lmx"
fi
# The pointer starts at (12, 40); the notification's button is rows 7 to 9.
e2e_repeat Up 4
e2e_key Enter
e2e_wait_for "Your NODE Address"
e2e_key Enter  # an empty name is not taken
e2e_key -l "Jane Operator"
e2e_key Enter
e2e_key 2 Enter
e2e_key -l 201
e2e_key Enter
e2e_key 1 Enter

if [ -n "$full" ]; then
  e2e_wait_for "Some Messages Could Not Be Written!"
  e2e_screen | grep -qF "Written: 0           Failed: 3" || fail "the counts"
  e2e_key Enter  # the pointer stands on OK: Enter is its left click
  e2e_wait_text_gone "Some Messages Could Not Be Written!" || fail "OK did not close the box"
  e2e_wait_for "Echo Notification System"
  e2e_repeat Down 9  # Exit Program: rows 16 to 18
  e2e_key Enter
  for _ in $(seq 1 50); do
    [ -f "$E2E_DIR/listing.txt" ] && break
    sleep 0.1
  done
  [ "$(cat "$E2E_DIR/listing.txt" 2> /dev/null)" = "filler" ] || fail "left in the folder: $(cat "$E2E_DIR/listing.txt")"
  echo "echo notification on a full folder end to end: ok"
  exit 0
fi

e2e_wait_for "Echo Notification System"
for _ in $(seq 1 50); do
  [ -f "$E2E_DIR/mail/4.msg" ] && break
  sleep 0.1
done
sleep 0.3

actual=$(cd "$E2E_DIR/mail" && ls | sort | tr '\n' ' ')
[ "$actual" = "2.msg 3.msg 4.msg " ] || fail "messages written: $actual"
for number in 2 3 4; do
  want="$fixtures/expected/$number.msg"
  got="$E2E_DIR/mail/$number.msg"
  # Every byte but the 20 of dateTime (offset 144), which holds the time of the run.
  cmp -s <(head -c 144 "$want") <(head -c 144 "$got") || fail "$number.msg: names or subject differ"
  cmp -s <(tail -c +165 "$want") <(tail -c +165 "$got") || fail "$number.msg: header numbers or text differ"
  date_field=$(head -c 164 "$got" | tail -c 20 | tr -d '\0')
  [[ "$date_field" =~ ^[0-3][0-9]\ [A-Z][a-z][a-z]\ [0-9][0-9]\ \ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ ]] ||
    fail "$number.msg: date field '$date_field'"
done

# Exit Program: the pointer is back on (8, 40); rows 16 to 18.
e2e_repeat Down 9
e2e_key Enter
e2e_expect_menu_closed
echo "echo notification end to end: ok"
