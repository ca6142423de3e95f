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
# Paths as typed in the project folder (make demo runs there).
back=$(realpath --relative-to="$target" "$build")
cat <<TEXT
Next to the menu, try from the project folder the robot (it answers
netmail/2.msg) and flim (it imports the CD list into file area 1):
  $build/shell/lmx -d $target -A
  cd $target && VANTOR=bbs $back/flim/flim 1 cdrom/FILES.LST
TEXT
