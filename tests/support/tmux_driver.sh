#!/usr/bin/env bash
# The tmux harness of the end-to-end tests of the real programs. Source it
# from a test script; every test gets a private tmux server (its own socket in
# a temporary directory of its own under $TMPDIR, so tests run in parallel,
# never touch the user's tmux and leave no socket behind) with one 80x25
# window in a fresh temporary directory, $E2E_DIR. tmux makes its own
# terminal, so this works in CI without one. GoogleTest runs use the C++ side
# of the same harness, tests/support/tmux_session.h, which sets the server up
# the same way.
#
# Every pane runs its command as an argument list, through no shell, and the
# server's shell is /bin/sh: the user's login shell may be one that refuses
# to run (nologin), and SHELL may be unset. Paths are passed as arguments and
# quoted (printf %q) where they are typed, so a folder with a blank works.
#
#   source tests/support/tmux_driver.sh
#   e2e_require_tmux                # skips the test (status 77) without tmux
#   e2e_prepare                     # makes $E2E_DIR (and the socket's folder) only
#   e2e_start                       # server, window, shell; cd into $E2E_DIR
#   e2e_start_program prog arg...   # server and window running the program itself
#                                   # in $E2E_DIR, in this script's environment
#   e2e_start_lmx_keyboard prog arg...  # e2e_start_program for lmx with the keyboard
#                                   # pointer (LMX_MOUSE=keyboard), then its main menu
#   e2e_expect_menu_closed          # lmx's main menu gone within five seconds
#   e2e_type "lmx"; e2e_key Enter   # literal text; tmux key names (Enter, Up, C-c)
#   e2e_type_command prog arg...    # the words typed as one quoted command line
#   e2e_wait_text 1 23 "Larkmesh"   # wait (up to 10 s) until the cells show it
#   e2e_wait_for "text"             # wait (up to 10 s) until the screen shows it anywhere
#   e2e_wait_text_gone "text"       # wait (up to 5 s) until it is gone; status 1 if not
#   e2e_screen                      # the pane's text
#   e2e_repeat Down 3               # one key name, sent that many times
#   e2e_expect_text 5 24 "System And Area Control Files"
#   e2e_expect_attr 1 23 5F         # PC attribute of the cell (bg*16+fg, hex)
#   e2e_click 17 40                 # SGR mouse press+release at row 17, column 40
#   e2e_move 10 30                  # SGR motion report, no button
#   e2e_wait_gone lmx               # wait until no process of that name runs in the pane
#   e2e_cursor                      # prints "<column> <row> <visible 0/1>"
#   e2e_expect_idle lmx 10 "the menu"  # the program's CPU over 10 s, printed; fails at 1% of a core
#   e2e_capture file                # pane with colours (capture-pane -e -p -N)
#   e2e_record_bytes file           # from now on every byte the pane's programs write
#   e2e_stop                        # also run by an EXIT trap
#   fail "message"                  # prints the pane and ends the test with status 1
#
# Rows and columns are 0-based everywhere, as in the program. The cell checks
# (e2e_expect_text, e2e_expect_attr, e2e_wait_text, ...) need E2E_PANE_CHECK
# (the lmx_pane_check tool) in the environment; CMake passes it. E2E_ENV, an
# array of NAME=value settings, goes into the environment of e2e_start's shell.
set -uo pipefail

E2E_SOCKET_DIR=""
E2E_DIR=""
[ -n "${E2E_ENV+set}" ] || E2E_ENV=()

e2e_tmux() { tmux -S "$E2E_SOCKET_DIR/tmux" -f /dev/null "$@"; }

e2e_stop() {
  if [ -n "$E2E_SOCKET_DIR" ]; then
    e2e_tmux kill-server >/dev/null 2>&1 || true
    rm -rf "$E2E_SOCKET_DIR"
  fi
  E2E_SOCKET_DIR=""
  [ -n "$E2E_DIR" ] && { rm -rf "$E2E_DIR" 2>/dev/null || { sleep 0.2; rm -rf "$E2E_DIR"; }; }
  E2E_DIR=""
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- pane:" >&2
  e2e_tmux capture-pane -p -t e2e >&2 2>/dev/null || true
  exit 1
}

e2e_require_tmux() {
  command -v tmux >/dev/null || { echo "tmux is not installed; skipped"; exit 77; }
}

e2e_prepare() {
  [ -n "$E2E_SOCKET_DIR" ] && return 0
  E2E_SOCKET_DIR=$(mktemp -d)
  E2E_DIR=$(mktemp -d)
  trap e2e_stop EXIT
}

# The server with /bin/sh as its shell, and the session's pane running the
# arguments as they are.
e2e_new_session() {
  e2e_prepare
  e2e_tmux start-server \; set-option -g default-shell /bin/sh \; \
    new-session -d -s e2e -x 80 -y 25 -c "$E2E_DIR" -- "$@" || fail "tmux did not start"
}

# The pane is bash in an environment of its own, so the programs typed into
# it are its children.
e2e_start() {
  e2e_new_session env -i HOME="$E2E_DIR" PATH="$PATH" TERM=tmux-256color ${TMPDIR:+TMPDIR="$TMPDIR"} \
    "${E2E_ENV[@]}" bash --norc --noprofile -i
  e2e_tmux set-option -t e2e status off >/dev/null
  e2e_tmux resize-window -t e2e -x 80 -y 25 >/dev/null 2>&1
  e2e_type "PS1='$ '; clear"
  e2e_key Enter
  sleep 0.3
}

e2e_start_program() { e2e_new_session "$@"; }

# lmx stays in the pane for 30 seconds after it ends, so a failure still
# shows its last screen.
e2e_start_lmx_keyboard() {
  e2e_start_program env LMX_MOUSE=keyboard TERM=xterm-256color /bin/sh -c '"$@"; sleep 30' sh "$@"
  e2e_wait_for "Larkmesh Control System"
}

e2e_expect_menu_closed() {
  e2e_wait_text_gone "Larkmesh Control System" || fail "the menu did not close"
}

e2e_type() { e2e_tmux send-keys -t e2e -l -- "$1"; }
e2e_type_command() { local line; printf -v line '%q ' "$@"; e2e_type "${line% }"; }
e2e_key() { e2e_tmux send-keys -t e2e "$@"; }
e2e_repeat() { local key=$1 count=$2 i; for i in $(seq 1 "$count"); do e2e_key "$key"; done; }

# SGR reports count from 1; button codes 0 left, 1 middle, 2 right.
e2e_click() {
  local row=$1 column=$2 button=${3:-1} code=0
  case $button in 1) code=0 ;; 2) code=2 ;; 3) code=1 ;; esac
  e2e_type $'\e'"[<$code;$((column + 1));$((row + 1))M"
  sleep 0.05
  e2e_type $'\e'"[<$code;$((column + 1));$((row + 1))m"
}

e2e_move() { e2e_type $'\e'"[<35;$(($2 + 1));$(($1 + 1))M"; }

e2e_capture() { e2e_tmux capture-pane -e -p -N -t e2e >"$1"; }

e2e_screen() { e2e_tmux capture-pane -p -t e2e 2>/dev/null || true; }

e2e_record_bytes() { local file; printf -v file '%q' "$1"; e2e_tmux pipe-pane -o -t e2e "cat >> $file"; }

e2e_text_at() {  # e2e_text_at row column count
  local file="$E2E_DIR/.pane"
  e2e_capture "$file"
  "$E2E_PANE_CHECK" "$file" text "$1" "$2" "$3"
}

e2e_attr_at() {
  local file="$E2E_DIR/.pane"
  e2e_capture "$file"
  "$E2E_PANE_CHECK" "$file" attr "$1" "$2"
}

# Prints the cells that cover the text, and succeeds when they show it. The
# checker counts the text's characters itself: the shell's ${#text} counts
# bytes in the C locale.
e2e_match_text() {  # e2e_match_text row column text
  local file="$E2E_DIR/.pane"
  e2e_capture "$file"
  "$E2E_PANE_CHECK" "$file" match "$1" "$2" "$3"
}

e2e_expect_text() {
  local got; got=$(e2e_match_text "$1" "$2" "$3") || fail "cells at $1,$2: expected \"$3\", got \"$got\""
}

e2e_expect_attr() {
  local got; got=$(e2e_attr_at "$1" "$2")
  [ "$got" = "$3" ] || fail "attribute at $1,$2: expected $3, got $got"
}

e2e_wait_text() {
  local i
  for i in $(seq 1 "${4:-100}"); do
    e2e_match_text "$1" "$2" "$3" >/dev/null && return 0
    sleep 0.1
  done
  fail "timed out waiting for \"$3\" at $1,$2"
}

e2e_wait_for() {
  local i
  for i in $(seq 1 100); do
    e2e_screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}

e2e_wait_text_gone() {
  local i
  for i in $(seq 1 50); do
    e2e_screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  ! e2e_screen | grep -qF -- "$1"
}

e2e_pane_pid() { e2e_tmux display-message -p -t e2e '#{pane_pid}'; }

# The pid of the named program started from the pane's shell, or nothing.
e2e_pid_of() { pgrep -P "$(e2e_pane_pid)" -x "$1" | head -n 1; }

e2e_wait_gone() {
  local i
  for i in $(seq 1 100); do
    [ -z "$(e2e_pid_of "$1")" ] && return 0
    sleep 0.1
  done
  fail "$1 did not end"
}

e2e_cursor() { e2e_tmux display-message -p -t e2e '#{cursor_x} #{cursor_y} #{cursor_flag}'; }

# e2e_expect_idle <program> <seconds> <where>: measures the CPU the named
# program of the pane uses over that many seconds, prints it in percent of a
# core, and fails at 1% or more.
e2e_expect_idle() {
  local program=$1 seconds=$2 where=$3 pid ticks_per_second before after start_ns end_ns used elapsed_ms hundredths
  pid=$(e2e_pid_of "$program")
  [ -n "$pid" ] || fail "no $program process at $where"
  ticks_per_second=$(getconf CLK_TCK)
  read -r -a before <"/proc/$pid/stat"
  start_ns=$(date +%s%N)
  sleep "$seconds"
  read -r -a after <"/proc/$pid/stat"
  end_ns=$(date +%s%N)
  used=$(((after[13] + after[14]) - (before[13] + before[14])))
  elapsed_ms=$(((end_ns - start_ns) / 1000000))
  # percent of one core, in hundredths: used ticks over elapsed time
  hundredths=$((used * 1000 * 100 * 100 / ticks_per_second / elapsed_ms))
  printf '%s idle at %s: %d CPU ticks (%d per s) in %d ms = %d.%02d%% of a core\n' \
    "$program" "$where" "$used" "$ticks_per_second" "$elapsed_ms" $((hundredths / 100)) $((hundredths % 100))
  [ "$hundredths" -lt 100 ] || fail "$program used 1% of a core or more while idle at $where"
}
