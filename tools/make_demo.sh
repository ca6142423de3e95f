#!/usr/bin/env bash
# Lays out a ready demo installation: record files, configuration, a netmail
# directory with a request, echo statistics and a BBS file base.
set -euo pipefail
build=$1; target=$2
rm -rf "$target"; mkdir -p "$target"
if [ -x "$build/tools/mkdemo" ]; then
  (cd "$target" && "../../$build/tools/mkdemo")
fi
