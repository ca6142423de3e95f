#!/usr/bin/env bash
# e2e_command_line.sh <version> <LICENSE> <lmx> <mkdemo> <flim> <recdump> <idxcheck> <lmx_image_tool>
# The command lines of the programs as a user meets them:
#   - --help of each: the usage on standard output, nothing on standard error,
#     status 0, no file written, and on a terminal no control sequence (the
#     screen is not touched); lmx -h the same as lmx --help;
#   - an unknown option: the usage on standard error only, a non-zero status;
#   - --version of each: its name and the version, then the copyright line
#     spelt as LICENSE spells it;
#   - lmx -d DIR: the robot works in DIR from anywhere; a directory that
#     cannot be entered is named with the reason; a mistyped option after -A
#     starts no run; files are named in the folder as given;
#   - lmx -A -q: nothing printed when nothing was asked, only the answered
#     request otherwise;
#   - lmx --history and --undo in the -d folder: the robot's run listed and
#     taken back to the byte, a second undo of it refused.
set -uo pipefail
version=$1; license=$2; lmx=$3; mkdemo=$4; shift 4
programs=("$lmx" "$mkdemo" "$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C  # the reasons below are the C locale's texts
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir "$work/empty" "$work/tty"
for program in "${programs[@]}"; do
  name=$(basename "$program")
  out=$(cd "$work/empty" && "$program" --help 2>"$work/err")
  status=$?
  [ "$status" -eq 0 ] || fail "$name --help: status $status"
  grep -qi '^usage:' <<<"$out" || fail "$name --help: no usage line on standard output: $out"
  [ -s "$work/err" ] && fail "$name --help wrote to standard error: $(cat "$work/err")"
  [ -z "$(ls -A "$work/empty")" ] || fail "$name --help wrote files: $(ls -A "$work/empty")"
  # On a terminal (a pseudo-terminal made by script(1)) the same text and no
  # escape sequence: the help comes before anything takes the screen over.
  printf -v quoted '%q' "$program"
  (cd "$work/tty" && SHELL=/bin/sh script -qec "$quoted --help" /dev/null >"$work/terminal.txt" 2>&1)
  grep -q $'\e' "$work/terminal.txt" && fail "$name --help sent control sequences to the terminal"
  [ "$(tr -d '\r' <"$work/terminal.txt")" = "$out" ] || fail "$name --help on a terminal differs from the pipe"

  out=$(cd "$work/empty" && "$program" --no-such-option 2>"$work/err")
  status=$?
  [ "$status" -ne 0 ] || fail "$name --no-such-option: status 0"
  [ -z "$out" ] || fail "$name --no-such-option wrote to standard output: $out"
  grep -qi 'usage:' "$work/err" || fail "$name --no-such-option: no usage on standard error: $(cat "$work/err")"
  [ -z "$(ls -A "$work/empty")" ] || fail "$name --no-such-option wrote files: $(ls -A "$work/empty")"
done

[ "$("$lmx" -h)" = "$("$lmx" --help)" ] || fail "lmx -h differs from lmx --help"

copyright=$(grep -m 1 '^Copyright' "$license")
[ -n "$copyright" ] || fail "no copyright line in $license"
for program in "${programs[@]}"; do
  name=$(basename "$program")
  out=$("$program" --version) || fail "$name --version: status $?"
  [ "$(sed -n 1p <<<"$out")" = "$name (Larkmesh tools) $version" ] || fail "$name --version: $out"
  [ "$(sed -n 2p <<<"$out")" = "$copyright" ] || fail "$name --version: not the copyright line of LICENSE: $out"
done

# -d: a demo installation in node/, the robot started from elsewhere/.
mkdir "$work/node" "$work/elsewhere"
(cd "$work/node" && "$mkdemo" >/dev/null) || fail "mkdemo failed"
(cd "$work/elsewhere" && "$lmx" -d ../node -A --dryrun </dev/null >/dev/null 2>"$work/err")
status=$?
[ "$status" -eq 2 ] || fail "lmx -A --dryrun: status $status, expected the usage error 2"
[ -e "$work/node/netmail/2.msg" ] || fail "lmx -A --dryrun ran the robot"
(cd "$work/elsewhere" && "$lmx" -d ../node -A </dev/null >"$work/robot.txt" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "lmx -d ../node -A: status $status"
[ ! -e "$work/node/netmail/2.msg" ] || fail "lmx -d ../node -A left the request: $(cat "$work/robot.txt")"
[ -e "$work/node/netmail/3.msg" ] || fail "lmx -d ../node -A wrote no reply: $(cat "$work/robot.txt")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "lmx -d wrote into the directory it was started in"

"$lmx" -d "$work/missing" -A </dev/null >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "lmx -d missing: status $status"
grep -qF "$work/missing: No such file or directory" "$work/err" || fail "lmx -d missing: $(cat "$work/err")"

# Quiet: only the answered request's lines when one was asked (the demo's
# request from 1:234/5 in netmail/2.msg), nothing when nothing was (the next
# run finds only the reply, which is not addressed to this node).
mkdir "$work/quiet"
(cd "$work/quiet" && "$mkdemo" >/dev/null) || fail "mkdemo failed"
for run in asked nothing_asked; do
  out=$("$lmx" -d "$work/quiet" -A -q </dev/null 2>"$work/err")
  status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "lmx -A -q ($run): status $status: $(cat "$work/err")"
  if [ "$run" = asked ]; then
    [ "$(head -n 2 <<<"$out")" = $'     netmail\\2.MSG\n          Areafix Request From 1:234/5.0' ] ||
      fail "lmx -A -q with a request printed: $out"
    grep -q 'LMX Areafix\|1\.MSG' <<<"$out" && fail "lmx -A -q printed the banner or a message that is no request: $out"
  else
    [ -z "$out" ] || fail "lmx -A -q with nothing to answer printed: $out"
  fi
done

# Files are named in the -d folder as given, with Linux separators, and a
# run that cannot start leaves its "!" line in the log.
mkdir -p "$work/node 2/Larkmesh.cfg"
(cd "$work" && "$lmx" -d "node 2" -A </dev/null >/dev/null 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "lmx -A with a folder as Larkmesh.cfg: status $status"
[ "$(cat "$work/err")" = "lmx: node 2/Larkmesh.cfg: Is a directory" ] || fail "named as: $(cat "$work/err")"
grep -q '^! .*  node 2/Larkmesh.cfg: Is a directory: nothing done$' "$work/node 2/areafix.log" ||
  fail "no ! line in the log: $(cat "$work/node 2/areafix.log")"

# --history and --undo in the -d folder: the robot's answer above (the
# demo's request) is listed and taken back, and systems.dat is as mkdemo
# laid it out; a second undo of the same run is refused and changes nothing.
mkdir "$work/pristine"
(cd "$work/pristine" && "$mkdemo" >/dev/null && cp systems.dat "$work/pristine.dat") || fail "mkdemo failed"
out=$("$lmx" -d "$work/quiet" --history 2>"$work/err")
status=$?
[ "$status" -eq 0 ] || fail "lmx --history: status $status: $(cat "$work/err")"
run=$(sed -n 's/^Run \([0-9]*\), robot, .*/\1/p' <<<"$out" | head -n 1)
[ -n "$run" ] || fail "lmx --history shows no robot run: $out"
grep -q '  robot, request 2  systems.dat record 0: system 1:234/5: ' <<<"$out" || fail "lmx --history: $out"
out=$("$lmx" -d "$work/quiet" --undo "R$run" 2>"$work/err")
status=$?
[ "$status" -eq 0 ] || fail "lmx --undo R$run: status $status: $(cat "$work/err")"
cmp -s "$work/quiet/systems.dat" "$work/pristine.dat" || fail "lmx --undo R$run did not give back systems.dat"
"$lmx" -d "$work/quiet" --undo "$run" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "a second undo: status $status"
grep -q "^lmx: change .* cannot be taken back: .* was changed since by change .* (undo of R$run)\$" "$work/err" ||
  fail "a second undo: $(cat "$work/err")"
cmp -s "$work/quiet/systems.dat" "$work/pristine.dat" || fail "a refused undo changed systems.dat"
"$lmx" -d "$work/quiet" --undo bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "lmx --undo bogus: not a usage error"

[ "$failures" -eq 0 ] && echo "command lines: all checks passed"
exit $((failures > 0))
