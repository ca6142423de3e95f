#!/usr/bin/env bash
# The real lmx in tmux, driven with the keyboard pointer (LMX_MOUSE=keyboard):
# main-menu item "Incoming Echo Traffic Report" twice over the statistics of
# one node with two areas. First answer "No" (echostat.dat stays), then "Yes" (it goes);
# both runs leave the expected Traffic.dat. Then "Exit Program".
# Usage: e2e_traffic_report.sh <lmx binary> <fixtures folder>
set -euo pipefail
lmx=$1
fixtures=$2
source "$(dirname "$0")/../support/tmux_driver.sh"
e2e_require_tmux

e2e_prepare
cp "$fixtures/one_node_two_areas/echostat.dat" "$fixtures/one_node_two_areas/msgboard.bbs" "$E2E_DIR/"

e2e_start_lmx_keyboard "$lmx"
# The pointer starts in the middle of the screen, (12, 40), as a reset mouse
# driver puts it; the report's button is rows 13 to 15.
e2e_repeat Down 2
e2e_key Enter
e2e_wait_for "Reset Traffic Database?"
cmp -s "$E2E_DIR/Traffic.dat" "$fixtures/one_node_two_areas/Traffic.dat" || fail "Traffic.dat differs from the golden file"
e2e_key Enter  # the pointer was put on " No "
e2e_wait_for "Incoming Echo Traffic Report"
sleep 0.3
[ -f "$E2E_DIR/echostat.dat" ] || fail "No deleted echostat.dat"

# Back at the clicked cell: the same item again, then "Yes " (12 cells left).
e2e_key Enter
e2e_wait_for "Reset Traffic Database?"
e2e_repeat Left 12
e2e_key Enter
e2e_wait_for "Incoming Echo Traffic Report"
sleep 0.3
[ ! -e "$E2E_DIR/echostat.dat" ] || fail "Yes kept echostat.dat"
cmp -s "$E2E_DIR/Traffic.dat" "$fixtures/one_node_two_areas/Traffic.dat" || fail "second Traffic.dat differs"

# Exit Program: rows 16 to 18.
e2e_repeat Down 3
e2e_key Enter
e2e_expect_menu_closed
echo "traffic report end to end: ok"
