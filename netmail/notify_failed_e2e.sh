#!/usr/bin/env bash
# The real lmx in tmux (a private server), driven with the keyboard pointer:
# the echo notification over the fixture installation while its netmail
# folder is a full 16 KiB tmpfs (mounted in a user and mount namespace of the
# run's own). No message can be written: the box must say so with its
# counts, no message file may be left, and OK must close the box.
# Usage: notify_failed_e2e.sh <lmx binary> <fixtures folder>
# Status 77 (skipped) without tmux or where such namespaces are not permitted.
set -euo pipefail
lmx=$1
fixtures=$2
command -v tmux > /dev/null || { echo "tmux is not installed; skipped"; exit 77; }
unshare -rm true 2> /dev/null || { echo "user and mount namespaces are not permitted; skipped"; exit 77; }

dir=$(mktemp -d /tmp/notify_failed_e2e.XXXXXX)
socket="lmx_notify_failed_$$"
cleanup() { tmux -L "$socket" kill-server 2> /dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
cp "$fixtures/installation/"* "$dir/"
mkdir "$dir/mail"

screen() { tmux -L "$socket" capture-pane -p -t notify 2> /dev/null || true; }
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1"; screen; exit 1
}
keys() { tmux -L "$socket" send-keys -t notify "$@"; }
repeat() { local key=$1 count=$2; for _ in $(seq 1 "$count"); do keys "$key"; done; }
fail() { echo "FAILED: $1"; screen; exit 1; }

# Inside the namespace the folder is filled up, lmx runs, and the listing of
# the folder is kept for the checks below (the mount ends with the namespace).
inner="mount -t tmpfs -o size=16k tmpfs mail && (dd if=/dev/zero of=mail/filler bs=4k count=16 2> /dev/null; true);
env LMX_MOUSE=keyboard TERM=xterm-256color '$lmx'; ls -A mail > listing.txt; sleep 30"
tmux -L "$socket" new-session -d -s notify -x 80 -y 25 -c "$dir" "unshare -rm sh -c \"$inner\""
wait_for "Larkmesh Control System"

# The pointer starts at (12, 40); the notification's button is rows 7 to 9.
repeat Up 4
keys Enter
wait_for "Your NODE Address"
keys -l "Jane Operator"
keys Enter
keys 2 Enter
keys -l 201
keys Enter
keys 1 Enter
wait_for "Some Messages Could Not Be Written!"
screen | grep -qF "Written: 0           Failed: 3" || fail "the counts"
# The pointer stands on OK: Enter is its left click.
keys Enter
for _ in $(seq 1 50); do
  screen | grep -qF "Some Messages Could Not Be Written!" || break
  sleep 0.1
done
screen | grep -qF "Some Messages Could Not Be Written!" && fail "OK did not close the box"
wait_for "Echo Notification System"

# Exit Program: rows 16 to 18, nine rows below the pointer's place.
repeat Down 9
keys Enter
for _ in $(seq 1 50); do
  [ -f "$dir/listing.txt" ] && break
  sleep 0.1
done
[ "$(cat "$dir/listing.txt" 2> /dev/null)" = "filler" ] || fail "left in the folder: $(cat "$dir/listing.txt" 2> /dev/null)"
echo "echo notification on a full folder end to end: ok"
