#!/usr/bin/env bash
# make_demo.sh <build dir> <target>: lays out a fresh demo installation in
# <target> (record files, configuration, a netmail folder with a request, echo
# statistics, a BBS file base and a CD list) and says how to try each program.
set -euo pipefail
build=$1; target=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdemo="$root/$build/tools/mkdemo/mkdemo"
[ -x "$mkdemo" ] || { echo "make_demo.sh: $mkdemo is not built" >&2; exit 1; }
rm -rf "$target"; mkdir -p "$target"
(cd "$target" && "$mkdemo")
target=$(cd "$target" && pwd)
cat <<TEXT
Besides the menu, try in $target:
  the Areafix robot, answering netmail/2.msg:  $root/$build/shell/lmx -d $target -A
  flim, importing the CD list into area 1:     cd $target && VANTOR=bbs $root/$build/flim/flim 1 cdrom/FILES.LST
TEXT
