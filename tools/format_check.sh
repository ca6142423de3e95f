#!/usr/bin/env bash
# tools/format_check.sh <source tree>
# Fails (status 1) when a tracked C++ source or header of the tree differs
# from the project's .clang-format layout, naming each place; 0 when all are
# in it. The layout is that of clang-format 14, the version of the Debian
# release the project builds on (tools/setup.sh installs it): another major
# version lays some constructs out differently, so without version 14 the
# check is skipped (status 77) with a message rather than reporting layout
# that the sources do not have.
set -uo pipefail
tree=${1:?usage: tools/format_check.sh <source tree>}
cd "$tree" || exit 1

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -qE 'clang-format version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "clang-format 14 is not installed (tools/setup.sh test installs it); skipped"
  exit 77
fi

# The tracked sources; generated sources live in the build tree and are never
# tracked. Without git (a tree unpacked from an archive) every source below
# the tree but the build folders is checked.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find . \( -name 'build*' -o -name '.git' \) -prune -o \
                               -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "no C++ sources found in $tree"
  exit 1
fi

if ! "$formatter" --dry-run --Werror "${files[@]}"; then
  echo "Some sources are not in the project's layout: run $formatter -i on the files named above."
  exit 1
fi
echo "${#files[@]} sources in the project's layout ($("$formatter" --version))"
