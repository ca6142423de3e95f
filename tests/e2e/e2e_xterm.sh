#!/usr/bin/env bash
# lmx's renderer in a real xterm under Xvfb: screenshots (xwd) whose cells
# lmx_xwd_cells measures, so the colours are checked as the operator sees
# them, with their contrast ratios printed.
#   e2e_xterm.sh <lmx> palette  xterm-256color: 7Fh is #ffffff on #a8a8a8, 1Fh #ffffff on #0000af
#   e2e_xterm.sh <lmx> eight    TERM=xterm (8 colours): 7Fh and 1Fh readable in xterm's own colours
#   e2e_xterm.sh <lmx> pointer  the keyboard pointer on 7Fh and 1Fh letters differs from them,
#                                also lmx's own, moved with keys on the control screen
#   e2e_xterm.sh <lmx> contrast lmx's control screen in xterm (8 colours), xterm-256color and
#                                xterm-direct: its letters, the yellow area header among them,
#                                measure at least 2:1 against their background
#   e2e_xterm.sh <lmx> lmx      lmx itself: an 80x24 xterm shows the notice (a default xterm
#                                refuses to resize) and the menu once resized; one that allows
#                                window operations grows to 80x25 on lmx's request; a real
#                                mouse click opens the control screen, its 7Fh text is measured
# Needs LMX_XWD_CELLS, LMX_COLOUR_CHART and LMX_MKDEMO (CMake passes them).
# Exits 77 (skipped) where Xvfb, xterm, xdotool, xwd or the DejaVu font is
# missing or X does not start.
set -uo pipefail
LMX=$1
CASE=$2
for tool in Xvfb xterm xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || { echo "skipped: no DejaVu Sans Mono"; exit 77; }

DIR=$(mktemp -d)
XVFB_PID=""
XTERM_PID=""
cleanup() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$DIR"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x1024x24 5>"$DIR/display" 2>"$DIR/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 1 100); do
  [ -s "$DIR/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
[ -s "$DIR/display" ] || { echo "skipped: X did not start: $(tail -n 2 "$DIR/xvfb.log")"; exit 77; }
export DISPLAY=":$(head -n 1 "$DIR/display")"

# start_xterm <rows> <TERM> <command...>: an xterm at the top-left corner,
# no borders, a bitmap-like font (no anti-aliasing, so a glyph has one
# colour); XTERM_RESOURCES may add -xrm options.
start_xterm() {
  local rows=$1 type=$2
  shift 2
  (cd "$DIR" && exec xterm -geometry "80x$rows+0+0" -b 0 -xrm "XTerm*borderWidth: 0" ${XTERM_RESOURCES:-} \
    -fa "DejaVu Sans Mono:antialias=false" -fs 11 -tn "$type" -e "$@") 2>"$DIR/xterm.log" &
  XTERM_PID=$!
  WINDOW=$(xdotool search --sync --onlyvisible --pid "$XTERM_PID" 2>/dev/null | head -n 1)
  [ -n "$WINDOW" ] || fail "no xterm window: $(cat "$DIR/xterm.log")"
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  CELL_WIDTH=$((WIDTH / 80))
  CELL_HEIGHT=$((HEIGHT / rows))
}

stop_xterm() {
  kill "$XTERM_PID" 2>/dev/null
  wait "$XTERM_PID" 2>/dev/null
  XTERM_PID=""
}

# measure <row> <column>: "background #.. foreground #.. contrast N" of the cell.
measure() {
  xwd -id "$WINDOW" -silent >"$DIR/shot.xwd" || fail "xwd failed"
  "$LMX_XWD_CELLS" "$DIR/shot.xwd" "$CELL_WIDTH" "$CELL_HEIGHT" "$1" "$2"
}

# wait_for <row> <column> <text>: until the cell's measurement contains text.
wait_for() {
  local got=""
  for _ in $(seq 1 100); do
    got=$(measure "$1" "$2")
    case $got in *"$3"*) return 0 ;; esac
    sleep 0.1
  done
  fail "cell $1,$2 never showed \"$3\" (last: $got)"
}

# expect_cell <label> <row> <column> <background> <foreground> <least contrast>
expect_cell() {
  local got contrast
  got=$(measure "$2" "$3")
  echo "$1 at $2,$3: $got"
  case $got in "background $4 foreground $5 "*) ;; *) fail "$1: expected $5 on $4" ;; esac
  contrast=${got##* }
  awk -v c="$contrast" -v least="$6" 'BEGIN { exit !(c >= least) }' || fail "$1: contrast $contrast below $6"
}

case $CASE in
palette)
  start_xterm 25 xterm-256color "$LMX_COLOUR_CHART"
  wait_for 0 20 "background #a8a8a8"
  expect_cell "7Fh" 0 0 "#a8a8a8" "#ffffff" 2.3
  expect_cell "1Fh" 2 0 "#0000af" "#ffffff" 10
  expect_cell "70h" 4 0 "#a8a8a8" "#000000" 8
  expect_cell "5Fh" 6 0 "#af00af" "#ffffff" 4
  ;;
eight)
  start_xterm 25 xterm "$LMX_COLOUR_CHART"
  wait_for 0 20 "background #e5e5e5"
  # 7Fh is drawn as 70h there: xterm's bright white on its "white" #e5e5e5 is 1.26:1.
  expect_cell "7Fh" 0 0 "#e5e5e5" "#000000" 10
  expect_cell "1Fh" 2 0 "#0000ee" "#ffffff" 7
  ;;
pointer)
  for at in "0 1 7Fh" "2 1 1Fh"; do
    read -r row column label <<<"$at"
    start_xterm 25 xterm-256color "$LMX_COLOUR_CHART" "$row" "$column"
    wait_for "$row" 20 "contrast 1.00"
    wait_for "$row" "$column" "background #00af00"
    cell=$(measure "$row" 2)
    pointer=$(measure "$row" "$column")
    echo "$label letter at $row,2: $cell"
    echo "pointer on a $label letter at $row,$column: $pointer"
    [ "${cell%% contrast*}" != "${pointer%% contrast*}" ] || fail "the pointer looks like the cell"
    expect_cell "pointer on $label" "$row" "$column" "#00af00" "#000000" 4.5
    stop_xterm
  done
  # lmx's own keyboard pointer, moved by keys typed into the xterm (X sends
  # them to the window under the X pointer): into the control screen, then
  # onto the "S" of "System" at 0,63.
  (cd "$DIR" && "$LMX_MKDEMO") >/dev/null || fail "mkdemo failed"
  start_xterm 25 xterm-256color env LMX_MOUSE=keyboard "$LMX"
  wait_for 5 24 "background #af00af"
  xdotool mousemove --window "$WINDOW" 10 10
  xdotool key Up Up Up Up Up Up Up Return 2>/dev/null
  wait_for 0 10 "background #a8a8a8"
  xdotool key Up Up Up Up Up $(printf 'Right %.0s' $(seq 1 23)) 2>/dev/null
  wait_for 0 63 "background #00af00"
  expect_cell "lmx's keyboard pointer on the 7Fh \"S\" of System" 0 63 "#00af00" "#000000" 4.5
  expect_cell "the 7Fh \"y\" beside it" 0 64 "#a8a8a8" "#ffffff" 2.3
  ;;
contrast)
  (cd "$DIR" && "$LMX_MKDEMO") >/dev/null || fail "mkdemo failed"
  for type in xterm xterm-256color xterm-direct; do
    infocmp "$type" >/dev/null 2>&1 || { echo "skipped: no terminfo entry $type"; exit 77; }
    start_xterm 25 "$type" "$LMX"
    wait_for 5 24 "contrast"
    sleep 0.3
    # A real click on "System And Area Control Files".
    xdotool mousemove --window "$WINDOW" $((30 * CELL_WIDTH + CELL_WIDTH / 2)) $((5 * CELL_HEIGHT + CELL_HEIGHT / 2)) \
      click 1
    wait_for 0 10 "contrast 1.00"  # the control screen's blank grey
    for at in "1 26 area name" "1 10 area number" "1 1 label" "3 1 system" "0 63 group title"; do
      read -r row column label <<<"$at"
      got=$(measure "$row" "$column")
      echo "$type: $label at $row,$column: $got"
      contrast=${got##* }
      awk -v c="$contrast" 'BEGIN { exit !(c >= 2) }' || fail "$type: the $label measures $contrast:1"
    done
    stop_xterm
  done
  ;;
lmx)
  (cd "$DIR" && "$LMX_MKDEMO") >/dev/null || fail "mkdemo failed"
  # A default xterm refuses window operations: lmx's request to grow is
  # ignored, and the notice says what to do.
  start_xterm 24 xterm-256color "$LMX"
  wait_for 0 1 "background #ffffff foreground #000000"  # the "h" of "The terminal ..."
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  [ "$HEIGHT" -eq $((24 * CELL_HEIGHT)) ] || fail "a default xterm changed its size to $HEIGHT pixels"
  xdotool windowsize "$WINDOW" "$WIDTH" $((25 * CELL_HEIGHT))
  wait_for 5 24 "background #af00af"
  stop_xterm
  # One that allows them grows to 80x25 on lmx's request.
  XTERM_RESOURCES="-xrm XTerm*allowWindowOps:true"
  start_xterm 24 xterm-256color "$LMX"
  for _ in $(seq 1 50); do
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    [ "$HEIGHT" -eq $((25 * CELL_HEIGHT)) ] && break
    sleep 0.1
  done
  echo "xterm after the resize request: ${WIDTH}x${HEIGHT} pixels, cells ${CELL_WIDTH}x${CELL_HEIGHT}"
  [ "$HEIGHT" -eq $((25 * CELL_HEIGHT)) ] || fail "the xterm did not grow to 25 rows"
  wait_for 5 24 "background #af00af"
  # A real click with the X pointer on "System And Area Control Files".
  xdotool mousemove --window "$WINDOW" $((30 * CELL_WIDTH + CELL_WIDTH / 2)) $((5 * CELL_HEIGHT + CELL_HEIGHT / 2)) \
    click 1
  wait_for 0 10 "background #a8a8a8"
  expect_cell "control screen 7Fh (\"S\" of System)" 0 63 "#a8a8a8" "#ffffff" 2.3
  ;;
*)
  echo "unknown case $CASE" >&2
  exit 2
  ;;
esac
echo "ok: $CASE"
