#!/usr/bin/env bash
# Lays out a ready demo installation: record files, configuration, a netmail
# directory with a request, echo statistics and a BBS file base.
set -euo pipefail
build=$1; target=$2
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$target"; mkdir -p "$target"
if [ -x "$build/tools/mkdemo/mkdemo" ]; then
  (cd "$target" && "$root/$build/tools/mkdemo/mkdemo")
fi
