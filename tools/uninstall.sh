#!/usr/bin/env bash
# tools/uninstall.sh <build dir> <prefix>
# Removes what `cmake --install <build dir> --prefix <prefix>` installs (make
# install), under $DESTDIR when it is set: the list comes from an install of
# the same build into a scratch folder, so it holds exactly the files of this
# version, whatever was installed before. Folders of the tools' own
# (share/doc/larkmesh-tools) go when empty; shared ones (bin, man1) stay.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: tools/uninstall.sh <build dir> <prefix>" >&2; exit 2; }
build=$1 prefix=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
target=${DESTDIR:-}
(cd "$stage" && find . ! -type d -print0) | while IFS= read -r -d '' file; do
  rm -fv -- "$target${file#.}"
done
for folder in share/doc/larkmesh-tools/examples share/doc/larkmesh-tools; do
  rmdir -- "$target$prefix/$folder" 2>/dev/null || true
done
