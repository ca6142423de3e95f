#!/usr/bin/env bash
# e2e_flim_full_disk.sh FLIM: the real flim fills a small file system that holds
# the BBS files, at several sizes so that the disk runs full at different
# writes. Each run must end with "Error writing file", status 253 and the
# system's reason on standard error, and leave a base that flim --check finds
# sound, holding exactly the files whose names the run showed, every one in
# its chain and in files.idx.
#
# The file system is a tmpfs mounted in a mount namespace of the test's own
# (unshare -rm): exits 77 (skipped) where that is not allowed.
set -uo pipefail
flim=$(readlink -f "$1")
if [ "${FLIM_IN_NAMESPACE:-}" != 1 ]; then
  command -v unshare >/dev/null || { echo "skipped: unshare is not installed"; exit 77; }
  unshare -rm true 2>/dev/null || { echo "skipped: no mount namespace for this user"; exit 77; }
  FLIM_IN_NAMESPACE=1 exec unshare -rm bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'umount "$work/bbs" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1,200 files, absent from the (empty) CD directory.
mkdir cd bbs
for ((n = 0; n < 1200; n++)); do printf 'F%05d.ZIP 100 01-02-93 a description of the file\n' "$n"; done >files.lst

# The sizes make the disk run full at files.bbs, areas.idx and files.idx, the
# last once while pages taken from its free list are being written.
for size in ${FLIM_DISK_SIZES:-12k 20k 36k 52k 68k 124k}; do
  mount -t tmpfs -o "size=$size" tmpfs bbs || { echo "skipped: tmpfs cannot be mounted"; exit 77; }
  # Area 1 looks in cd\; an empty base with an index without keys.
  { printf '%024d' 0 | tr 0 '\0'; printf 'cd\\'; head -c 177 /dev/zero; } >bbs/filboard.bbs
  : >bbs/files.bbs
  : >bbs/areas.idx
  { head -c 6 /dev/zero; printf '\377\377\377\377'; head -c 1014 /dev/zero; printf '\377\377\377\377\001\000'; } >bbs/files.idx

  VANTOR=bbs "$flim" 1 files.lst >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 253 ] || fail "$size: status $status, not 253"
  grep -q '^Error writing file bbs/' out.txt || fail "$size: no \"Error writing file\": $(tail -n 1 out.txt)"
  grep -q ': No space left on device$' err.txt || fail "$size: standard error: $(cat err.txt)"
  shown=$(grep -c '^     F' out.txt)

  VANTOR=bbs "$flim" --check >check.txt 2>&1 || fail "$size: --check: $(cat check.txt)"
  areas=$((shown > 0 ? 1 : 0))
  expected="The file base is sound: $areas area(s), $shown record(s) ($shown in chains), $shown name(s) in files.idx."
  [ "$(tail -n 1 check.txt)" = "$expected" ] || fail "$size: $(cat check.txt), but $shown names shown"
  grep -q "^note" check.txt && fail "$size: $(cat check.txt) $(cat err.txt)"
  echo "$size: $(head -n 1 err.txt), after $shown files; the base is sound"
  umount bbs
done
echo "every full disk left a sound base"
