#!/usr/bin/env bash
# Shared part of the end-to-end scripts that drive the real lmx in tmux with
# the keyboard pointer (LMX_MOUSE=keyboard). Source it, then:
#
#   lmx_session_prepare <name>   # skips (status 77) without tmux; makes $dir,
#                                # starts nothing yet; at exit ends the private
#                                # tmux server and removes $dir with its socket
#   lmx_session_start <lmx>      # lmx in an 80x25 window in $dir, at its menu
#   lmx_session_start_shell <line>  # the same for a shell command line that
#                                # starts lmx with LMX_MOUSE and TERM as set
#   wait_for "text"; keys Enter; repeat Down 3; fail "message"
#   expect_menu_closed           # after Exit Program
#
# lmx stays in the pane for 30 seconds after it ends, so a failure still
# shows its last screen.

lmx_session_prepare() {
  command -v tmux > /dev/null || { echo "tmux is not installed; skipped"; exit 77; }
  dir=$(mktemp -d "${TMPDIR:-/tmp}/$1_e2e.XXXXXX")
  session="lmx_$1_$$"
  # A private server whose socket lives in a folder of its own, never the
  # user's default server (a test must not open windows in the user's tmux).
  socket_dir=$(mktemp -d "${TMPDIR:-/tmp}/$1_tmux.XXXXXX")
  trap lmx_session_cleanup EXIT
}
lmx_tmux() { tmux -S "$socket_dir/tmux" -f /dev/null "$@"; }
lmx_session_cleanup() {
  lmx_tmux kill-server 2> /dev/null || true
  rm -rf "$dir" "$socket_dir"
}

screen() { lmx_tmux capture-pane -p -t "$session" 2> /dev/null || true; }
# Waits (sleeping between looks) until the screen shows the text.
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1"; screen; exit 1
}
keys() { lmx_tmux send-keys -t "$session" "$@"; }
repeat() { local key=$1 count=$2; for _ in $(seq 1 "$count"); do keys "$key"; done; }
fail() { echo "FAILED: $1"; screen; exit 1; }

lmx_session_start() { lmx_session_start_shell "$1"; }
lmx_session_start_shell() {
  lmx_tmux new-session -d -s "$session" -x 80 -y 25 -c "$dir" \
    "env LMX_MOUSE=keyboard TERM=xterm-256color $1; sleep 30"
  wait_for "Larkmesh Control System"
}

# The main menu must be gone within five seconds.
expect_menu_closed() {
  for _ in $(seq 1 50); do
    screen | grep -qF "Larkmesh Control System" || break
    sleep 0.1
  done
  if screen | grep -qF "Larkmesh Control System"; then fail "the menu did not close"; fi
}
