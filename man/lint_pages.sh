#!/usr/bin/env bash
# lint_pages.sh PAGE...: every page must format without one warning under
# groff -ww (with tbl), mandoc -T lint -W warning and man -l, those of them
# that are installed; at least one linter must be there.
set -uo pipefail
[ $# -gt 0 ] || { echo "no pages given" >&2; exit 1; }
linters=0
status=0
report() {  # report <page> <tool> <output>
  if [ -n "$3" ]; then
    echo "$1: $2:" >&2
    echo "$3" >&2
    status=1
  fi
}
for page in "$@"; do
  [ -r "$page" ] || { echo "$page: cannot read" >&2; status=1; continue; }
  if command -v groff >/dev/null; then
    linters=1
    report "$page" "groff -ww" "$(groff -ww -z -t -man "$page" 2>&1 >/dev/null)"
  fi
  if command -v mandoc >/dev/null; then
    linters=1
    report "$page" "mandoc -T lint" "$(mandoc -T lint -W warning "$page" 2>&1)"
  fi
  if command -v man >/dev/null; then
    # As a reader would see it, at 80 columns; man -l must print the page.
    out=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings=w -l "$page" 2>&1 >/dev/null)
    report "$page" "man -l" "$out"
    [ -n "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ] || report "$page" "man -l" "printed nothing"
  fi
done
[ "$linters" -eq 1 ] || { echo "neither groff nor mandoc is installed" >&2; exit 1; }
[ "$status" -eq 0 ] && echo "$# pages lint clean"
exit "$status"
