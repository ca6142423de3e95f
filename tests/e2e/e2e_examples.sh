#!/usr/bin/env bash
# e2e_examples.sh <examples folder> <lmx> <mkdemo>
# The shipped examples, with the demo installation in place of /srv/larkmesh
# and this user in place of the node's user "fido":
#   crontab                the line's command, run by sh as cron runs it, answers
#                          the demo's request and prints only its lines; run
#                          again it prints nothing
#   lmx-areafix.service    systemd-analyze verify finds no fault in either
#   lmx-areafix.timer      unit, and the timer fires every 10 minutes
#   areafix.logrotate      logrotate rotates the log with it
# A tool that is not installed (systemd-analyze, logrotate) skips its check
# with a note; the test fails on any check that ran and failed.
set -uo pipefail
examples=$1 lmx=$2 mkdemo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
node="$work/node one"
mkdir -p "$node" "$work/bin"
(cd "$node" && "$mkdemo" >/dev/null) || fail "mkdemo failed"
ln -s "$lmx" "$work/bin/lmx"
user=$(id -un)
group=$(id -gn)
# The example with the node's folder, user and program put in; a quote
# character given goes around the folder and the program (a systemd unit
# splits its command line at blanks).
localized() {  # localized <example> <out> [quote]
  local folder lmx_path quote=${3:-}
  folder=$(printf '%s' "$quote$node$quote" | sed 's/[&|\\]/\\&/g')
  lmx_path=$(printf '%s' "$quote$lmx$quote" | sed 's/[&|\\]/\\&/g')
  sed -e "s|/srv/larkmesh|$folder|g" -e "s|/usr/bin/lmx|$lmx_path|g" \
      -e "s|\bfido fido\b|$user $group|g" -e "s|^User=fido|User=$user|" -e "s|^Group=fido|Group=$group|" \
      "$examples/$1" >"$2"
}

# crontab: five time fields, then the command, which cron gives to sh.
line=$(grep -v '^#' "$examples/crontab" | grep -v '^$')
[ "$(wc -l <<<"$line")" -eq 1 ] || fail "crontab: not one line: $line"
read -r minute hour day month weekday command <<<"$line"
[ "$minute $hour $day $month $weekday" = "*/10 * * * *" ] || fail "crontab: not every 10 minutes: $line"
printf -v quoted_node '%q' "$node"
command=${command//\/srv\/larkmesh/$quoted_node}
out=$(cd / && PATH="$work/bin:/usr/bin:/bin" sh -c "$command" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "crontab command: status $status: $out"
grep -q "Areafix Request From 1:234/5.0" <<<"$out" || fail "crontab command did not answer the request: $out"
[ -e "$node/netmail/3.msg" ] || fail "crontab command wrote no reply"
out=$(cd / && PATH="$work/bin:/usr/bin:/bin" sh -c "$command" 2>&1)
[ -z "$out" ] || fail "crontab command with nothing to answer printed: $out"

if command -v systemd-analyze >/dev/null; then
  localized lmx-areafix.service "$work/lmx-areafix.service" '"'
  localized lmx-areafix.timer "$work/lmx-areafix.timer"
  out=$(cd "$work" && systemd-analyze verify --man=no ./lmx-areafix.service ./lmx-areafix.timer 2>&1) ||
    fail "systemd-analyze verify: $out"
  grep -v "Special user .* configured, this is not safe" <<<"$out" | grep -q . &&
    fail "systemd-analyze verify: $out"
  next=$(systemd-analyze calendar --iterations=2 "$(sed -n 's/^OnCalendar=//p' "$work/lmx-areafix.timer")" |
    sed -n -E 's/^ *(Next elapse|Iter\. #2): *[A-Za-z]+ *//p')
  first=$(date -d "$(sed -n 1p <<<"$next")" +%s) second=$(date -d "$(sed -n 2p <<<"$next")" +%s)
  [ $((second - first)) -eq 600 ] || fail "the timer does not fire every 10 minutes: $next"
else
  echo "note: systemd-analyze is not installed; the units were not verified"
fi

if command -v logrotate >/dev/null; then
  localized areafix.logrotate "$work/areafix.logrotate"
  echo "+ a line" >"$node/areafix.log"
  out=$(logrotate --force --state "$work/logrotate.state" "$work/areafix.logrotate" 2>&1) ||
    fail "logrotate: $out"
  [ -e "$node/areafix.log.1" ] || fail "logrotate did not rotate areafix.log: $(ls "$node")"
  [ -e "$node/areafix.log" ] && [ ! -s "$node/areafix.log" ] || fail "logrotate did not make a new empty log"
else
  echo "note: logrotate is not installed; its file was not tried"
fi

[ "$failures" -eq 0 ] && echo "examples: all checks passed"
exit $((failures > 0))
