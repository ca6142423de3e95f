#!/usr/bin/env bash
# The boxes that tell a failed change, in the real lmx under tmux with SGR
# mouse clicks, over the demo installation that mkdemo lays out. One box per
# run; each run checks that the box shows, that its OK closes it, and that
# the files it names are left exactly as they were.
#
#   e2e_failure_boxes.sh <lmx> <mkdemo> <box>
#
#   systems_not_written  Pack on a full disk
#   area_not_written     area Del on a full disk (met at systems.dat, written first)
#   systems_read_only    Pack of a read-only systems.dat
#   area_read_only       area Del of a read-only area.dat
#   config_not_saved     Exit of the configuration editor over a read-only
#                        Larkmesh.cfg: the editor stays, a second Exit leaves
#   echostat_not_read    the traffic report over an echostat.dat that cannot
#                        be opened (a FIFO): no reset question
#
# A full disk is a small tmpfs filled up, mounted in a user and mount
# namespace of its own (skipped, status 77, where that is not permitted). A
# read-only file protects it only from a user who is not root, so as root
# lmx runs as the user "nobody".
set -uo pipefail
LMX=$1 MKDEMO=$2 BOX=$3
source "$(dirname "$0")/../support/tmux_driver.sh"

case $BOX in
  systems_not_written | area_not_written)
    unshare -rm true 2>/dev/null || { echo "no user and mount namespaces here; skipped"; exit 77; } ;;
esac

e2e_start
STAGE="$E2E_DIR/stage" INST="$E2E_DIR/inst"
mkdir "$STAGE" "$INST"
(cd "$STAGE" && "$MKDEMO" >/dev/null) || fail "mkdemo failed"
case $BOX in
  systems_not_written | systems_read_only)
    # A system that receives no area, so that Pack has a record to remove
    # (a Pack that removes nothing writes nothing): the first record with
    # its flags cleared, appended.
    head -c 1022 "$STAGE/systems.dat" >"$STAGE/unlinked"
    dd if=/dev/zero of="$STAGE/unlinked" bs=1 seek=8 count=1002 conv=notrunc 2>/dev/null
    cat "$STAGE/unlinked" >>"$STAGE/systems.dat" && rm "$STAGE/unlinked" ;;
esac

press() { e2e_click "$1" "$2"; sleep 0.6; }  # past the double-click interval

# Starts lmx in the pane. full: inside a namespace on a tmpfs holding the
# installation and filled up; afterwards "UNCHANGED" is printed there when
# the files named match the staged ones. Otherwise in $INST, as an operator
# who may not write read-only files.
start_lmx() {
  local how=$1; shift
  if [ "$how" = full ]; then
    # lmx is the script's $0 and the files to compare its arguments, so no
    # path is part of the script.
    local script='mount -t tmpfs -o size=96k tmpfs inst && cp -r stage/. inst/ && cd inst &&
      { dd if=/dev/zero of=filler bs=4096 2>/dev/null; true; } && "$0"; unchanged=1
      for name in "$@"; do cmp -s "$name" "../stage/$name" || unchanged=0; done
      ls | grep -q tmp && unchanged=0  # no scratch file left (the filler is "filler")
      [ "$unchanged" = 1 ] && echo UN""CHANGED'
    e2e_type_command unshare -rm sh -c "$script" "$LMX" "$@"
  else
    cp -r "$STAGE/." "$INST/"
    chmod 777 "$INST" "$INST/netmail"
    chmod a+rw "$INST"/*  # the operator may write every file but the ones made read-only
    local as_operator=()
    [ "$(id -u)" = 0 ] && as_operator=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    for name in "$@"; do chmod 0444 "$INST/$name"; done
    e2e_type "cd inst && "
    e2e_type_command "${as_operator[@]}" "$LMX"
  fi
  e2e_key Enter
  e2e_wait_text 5 24 "System And Area Control Files"
}

expect_unchanged() {
  local name
  for name in "$@"; do cmp -s "$INST/$name" "$STAGE/$name" || fail "$name was changed"; done
}

leave_control_screen() {
  press 17 71  # Area Exit
  e2e_wait_text 5 24 "System And Area Control Files"
  press 17 30  # Exit Program
}

case $BOX in
  systems_not_written | systems_read_only)
    if [ "$BOX" = systems_not_written ]; then start_lmx full systems.dat; else start_lmx read_only systems.dat; fi
    press 5 30  # System And Area Control Files
    e2e_wait_text 1 1 "Area No."
    press 6 71  # Pack
    if [ "$BOX" = systems_not_written ]; then
      e2e_wait_text 4 19 "Error, Could NOT Write Systems.Dat."
    else
      e2e_wait_text 4 20 "Error, Systems.Dat Is Read-Only!"
    fi
    e2e_expect_attr 4 20 5F
    press 7 35  # OK
    e2e_wait_text 3 1 "1:234/5"
    leave_control_screen
    ;;
  area_not_written | area_read_only)
    if [ "$BOX" = area_not_written ]; then start_lmx full area.dat systems.dat; else start_lmx read_only area.dat; fi
    press 5 30
    e2e_wait_text 1 1 "Area No."
    press 17 62  # Area Del
    e2e_wait_text 7 10 "Are you SURE you want to delete this record?"
    press 7 57   # Yes
    if [ "$BOX" = area_not_written ]; then
      # The systems' flags of the area are written first, so the full disk
      # is met at systems.dat.
      e2e_wait_text 4 19 "Error, Could NOT Write Systems.Dat."
    else
      e2e_wait_text 4 22 "Error, Area.Dat Is Read-Only!"
    fi
    press 7 35
    # Nothing was deleted: area 1 and its systems are still shown.
    e2e_wait_text 1 26 "Local Sysop Lounge"
    e2e_expect_text 3 1 "1:234/5"
    leave_control_screen
    ;;
  config_not_saved)
    start_lmx read_only Larkmesh.cfg
    press 11 30  # Import & Export Configuration
    e2e_wait_text 1 31 "Matrix Addresses"
    press 21 10  # PgDn
    e2e_wait_text 2 2 "Dup.Dat Storage"
    e2e_expect_text 8 47 "No "
    press 8 48   # Send Direct on
    e2e_wait_text 8 47 "Yes"
    press 21 3   # PgUp
    e2e_wait_text 1 31 "Matrix Addresses"
    press 21 3   # Exit
    e2e_wait_text 5 24 "Error, Could NOT Save Larkmesh.Cfg."
    e2e_expect_attr 5 37 CE
    press 8 40   # OK
    e2e_wait_text 1 31 "Matrix Addresses"  # still on the page
    press 21 3   # Exit again: fails again and leaves
    e2e_wait_text 5 24 "Error, Could NOT Save Larkmesh.Cfg."
    press 8 40
    e2e_wait_text 5 24 "System And Area Control Files"
    press 17 30
    ;;
  echostat_not_read)
    start_lmx read_only
    rm "$INST/echostat.dat" && mkfifo -m 666 "$INST/echostat.dat"
    printf 'last report\r\n' >"$INST/Traffic.dat"
    cp "$INST/Traffic.dat" "$STAGE/Traffic.dat"
    press 14 30  # Incoming Echo Traffic Report
    e2e_wait_text 4 19 "Error, Could NOT Read Echostat.Dat."
    e2e_expect_attr 4 19 4F
    press 7 35
    e2e_wait_text 5 24 "System And Area Control Files"  # back at the menu: no reset question
    press 17 30
    [ -p "$INST/echostat.dat" ] || fail "echostat.dat was removed"
    ;;
  *)
    echo "unknown box $BOX" >&2
    exit 2
    ;;
esac

e2e_wait_gone lmx
case $BOX in
  systems_not_written | area_not_written)
    # Printed by the namespace's shell once lmx has ended (the command line
    # shows the word split in two, so only this output matches).
    for _ in $(seq 1 50); do
      e2e_tmux capture-pane -p -t e2e | grep -q UNCHANGED && break
      sleep 0.1
    done
    e2e_tmux capture-pane -p -t e2e | grep -q UNCHANGED || fail "the files were changed or a scratch file stayed" ;;
  systems_read_only) expect_unchanged systems.dat ;;
  area_read_only) expect_unchanged area.dat systems.dat ;;
  config_not_saved) expect_unchanged Larkmesh.cfg ;;
  echostat_not_read) expect_unchanged Traffic.dat ;;
esac
ls "$INST" | grep -q -- '-tmp' && fail "a scratch file was left: $(ls "$INST")"
echo "failure box $BOX end to end: ok"
