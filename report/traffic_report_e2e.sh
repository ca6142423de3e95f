#!/usr/bin/env bash
# The real lmx in tmux, driven with the keyboard pointer (LMX_MOUSE=keyboard):
# main-menu item "Incoming Echo Traffic Report" twice over the worked-case
# statistics. First answer "No" (echostat.dat stays), then "Yes" (it goes);
# both runs leave the expected Traffic.dat. Then "Exit Program".
# Usage: traffic_report_e2e.sh <lmx binary> <fixtures folder>
set -euo pipefail
lmx=$1
fixtures=$2
command -v tmux > /dev/null || { echo "tmux is not installed; skipped"; exit 77; }

dir=$(mktemp -d /tmp/traffic_report_e2e.XXXXXX)
session="lmx_report_$$"
cleanup() { tmux kill-session -t "$session" 2> /dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
cp "$fixtures/worked_case/echostat.dat" "$fixtures/worked_case/msgboard.bbs" "$dir/"

screen() { tmux capture-pane -p -t "$session" 2> /dev/null || true; }
# Waits (sleeping between looks) until the screen shows the text.
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1"; screen; exit 1
}
keys() { tmux send-keys -t "$session" "$@"; }
repeat() { local key=$1 count=$2; for _ in $(seq 1 "$count"); do keys "$key"; done; }
fail() { echo "FAILED: $1"; screen; exit 1; }

tmux new-session -d -s "$session" -x 80 -y 25 -c "$dir" "env LMX_MOUSE=keyboard TERM=xterm-256color $lmx; sleep 30"
wait_for "Larkmesh Control System"
# The pointer starts in the middle of the screen, (12, 40), as a reset mouse
# driver puts it; the report's button is rows 13 to 15.
repeat Down 2
keys Enter
wait_for "Reset Traffic Database?"
cmp -s "$dir/Traffic.dat" "$fixtures/worked_case/Traffic.dat" || fail "Traffic.dat differs from the golden file"
keys Enter  # the pointer was put on " No "
wait_for "Incoming Echo Traffic Report"
sleep 0.3
[ -f "$dir/echostat.dat" ] || fail "No deleted echostat.dat"

# Back at the clicked cell: the same item again, then "Yes " (12 cells left).
keys Enter
wait_for "Reset Traffic Database?"
repeat Left 12
keys Enter
wait_for "Incoming Echo Traffic Report"
sleep 0.3
[ ! -e "$dir/echostat.dat" ] || fail "Yes kept echostat.dat"
cmp -s "$dir/Traffic.dat" "$fixtures/worked_case/Traffic.dat" || fail "second Traffic.dat differs"

# Exit Program: rows 16 to 18.
repeat Down 3
keys Enter
for _ in $(seq 1 50); do
  screen | grep -qF "Larkmesh Control System" || break
  sleep 0.1
done
screen | grep -qF "Larkmesh Control System" && fail "the menu did not close"
echo "traffic report end to end: ok"
