#!/usr/bin/env bash
# The real lmx in tmux, driven with the keyboard pointer (LMX_MOUSE=keyboard):
# main-menu item "Incoming Echo Traffic Report" twice over the worked-case
# statistics. First answer "No" (echostat.dat stays), then "Yes" (it goes);
# both runs leave the expected Traffic.dat. Then "Exit Program".
# Usage: e2e_traffic_report.sh <lmx binary> <fixtures folder>
set -euo pipefail
lmx=$1
fixtures=$2
source "$(dirname "$0")/../support/lmx_keyboard_session.sh"

lmx_session_prepare traffic_report
cp "$fixtures/worked_case/echostat.dat" "$fixtures/worked_case/msgboard.bbs" "$dir/"

lmx_session_start "$lmx"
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
expect_menu_closed
echo "traffic report end to end: ok"
