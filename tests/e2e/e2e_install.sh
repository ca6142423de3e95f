#!/usr/bin/env bash
# e2e_install.sh <build dir> <source dir> <version> tree|deb
# Installs what the build made into a scratch root and runs it from there:
#   tree  cmake --install with DESTDIR and the prefix /usr/local (make install)
#   deb   the Debian package built by cpack, installed by dpkg into the root
#         (whose status file is this machine's, so its Depends are checked)
# and afterwards tools/uninstall.sh (make uninstall) or dpkg -r removes it all.
# Then: every program, tool and man page is in place, every page compressed
# (gzip -9n) and every program with a page; the copyright file, changelog,
# NEWS and examples are in the documentation folder; lmx --version, flim
# --help and each tool's --help answer; the man pages open with man; and the
# installed programs work a demo installation (lmx-mkdemo lays it out,
# lmx -d ... -A answers its request, flim imports its CD list, lmx-idxcheck
# finds the index sound). The package must draw no error and no warning from
# lintian --pedantic, where lintian is installed.
set -uo pipefail
build=$(cd "$1" && pwd); source_dir=$2; version=$3; mode=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "FAILED: $*"; [ -f "$scratch/log" ] && tail -n 30 "$scratch/log"; exit 1; }

case $mode in
tree)
  DESTDIR=$root cmake --install "$build" --prefix /usr/local >"$scratch/log" 2>&1 || fail "cmake --install failed"
  prefix=$root/usr/local
  ;;
deb)
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/log" 2>&1 || fail "cpack failed"
  deb=$(ls "$scratch"/package/*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "cpack made no .deb"
  [ "$(dpkg-deb -f "$deb" Package)" = larkmesh-tools ] || fail "package name $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
  if command -v lintian >/dev/null; then
    # Info and pedantic tags are shown; errors and warnings fail the test.
    # Its TMPDIR is the scratch folder: lintian's man page check leaves a file there.
    TMPDIR=$scratch lintian --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 ||
      fail "lintian: $(grep -v 'root privileges' "$scratch/lintian.txt")"
  else
    echo "note: lintian is not installed; the package was not checked with it"
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libstdc++6 libtinfo6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  # An administrative directory for dpkg in the root: this machine's package
  # states (so the dependencies are really checked) with empty file lists.
  admin=$root/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates"
  cp /var/lib/dpkg/status "$admin/status"
  dpkg-query -W -f='${binary:Package}\n' | while read -r installed; do : >"$admin/info/$installed.list"; done
  # dpkg checks that ldconfig and start-stop-daemon are on the PATH, which an
  # operator's PATH outside root often leaves without the sbin folders.
  PATH="$PATH:/usr/sbin:/sbin" dpkg --force-not-root --root="$root" --log=/dev/null -i "$deb" \
    >>"$scratch/log" 2>&1 || fail "dpkg -i failed"
  dpkg --force-not-root --root="$root" -s larkmesh-tools 2>/dev/null | grep -q '^Status: install ok installed' ||
    fail "dpkg does not list larkmesh-tools as installed"
  prefix=$root/usr
  ;;
*)
  echo "usage: e2e_install.sh <build dir> <source dir> <version> tree|deb" >&2
  exit 2
  ;;
esac

for file in bin/lmx bin/flim bin/lmx-mkdemo bin/lmx-recdump bin/lmx-idxcheck bin/lmx-image-tool; do
  [ -x "$prefix/$file" ] || fail "$file is not installed"
done
for page in "$source_dir"/man/*.[15]; do
  name=$(basename "$page")
  installed=$prefix/share/man/man${name##*.}/$name.gz
  gzip -dc "$installed" 2>/dev/null | cmp -s "$page" - || fail "man page $name is not installed as $installed"
  [ "$(od -An -tu4 -j4 -N4 "$installed" | tr -d ' ')" = 0 ] || fail "$installed holds a time stamp (not gzip -n)"
done
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  [ -e "$prefix/share/man/man1/$name.1.gz" ] || fail "$name has no man page"
done
doc=$prefix/share/doc/larkmesh-tools
for file in copyright changelog.gz NEWS README.md examples/crontab examples/lmx-areafix.service \
  examples/lmx-areafix.timer examples/areafix.logrotate examples/binkd-event.cfg; do
  [ -s "$doc/$file" ] || fail "$doc/$file is not installed"
done
grep -qF "Copyright: 2026 The Larkmesh Tools Authors" "$doc/copyright" || fail "the copyright file names other authors"

# Only the installed programs on the PATH, run in a fresh directory.
export PATH="$prefix/bin:/usr/bin:/bin"
export LC_ALL=C
work=$scratch/work
mkdir -p "$work/node" "$work/elsewhere"
cd "$work/elsewhere" || fail "no work directory"
out=$(lmx --version) || fail "lmx --version: status $?"
[ "$(head -n 1 <<<"$out")" = "lmx (Larkmesh tools) $version" ] || fail "lmx --version: $out"
out=$(flim --help) || fail "flim --help: status $?"
[ -n "$out" ] || fail "flim --help printed nothing"
for tool in lmx-mkdemo lmx-recdump lmx-idxcheck lmx-image-tool; do
  out=$("$tool" --help) || fail "$tool --help: status $?"
  grep -q "^usage: $tool" <<<"$out" || fail "$tool --help: $out"
done
for page in lmx.1 flim.1 lmx-files.5; do
  section=${page##*.}
  MANPATH=$prefix/share/man MANWIDTH=80 man "$section" "${page%.*}" >"$scratch/page.txt" 2>>"$scratch/log" ||
    fail "man $section ${page%.*} did not open the installed page"
  grep -q "^NAME" "$scratch/page.txt" || fail "man $section ${page%.*} shows no page"
done

(cd "$work/node" && lmx-mkdemo >/dev/null) || fail "lmx-mkdemo failed"
lmx -d ../node -A </dev/null >"$scratch/log" 2>&1 || fail "lmx -A: status $?"
[ -e "$work/node/netmail/3.msg" ] && [ ! -e "$work/node/netmail/2.msg" ] || fail "lmx -A did not answer the request"
(cd "$work/node" && VANTOR=bbs flim 1 cdrom/FILES.LST >"$scratch/log" 2>&1) || fail "flim: status $?"
out=$(lmx-idxcheck "$work/node/bbs/files.idx") || fail "lmx-idxcheck: $out"
grep -q ", 5 keys," <<<"$out" || fail "the demo import did not index the CD's five files: $out"
lmx-recdump "$work/node/systems.dat" | grep -q '^records 5$' || fail "lmx-recdump does not read the demo systems"
if [ "$mode" = deb ]; then
  # dpkg -r takes back every file of the package.
  PATH="$PATH:/usr/sbin:/sbin" dpkg --force-not-root --root="$root" --log=/dev/null -r larkmesh-tools \
    >"$scratch/log" 2>&1 || fail "dpkg -r failed"
  for file in bin/lmx bin/flim share/man/man1/lmx.1.gz share/doc/larkmesh-tools; do
    [ ! -e "$prefix/$file" ] || fail "$file stayed after dpkg -r"
  done
fi
if [ "$mode" = tree ]; then
  # make uninstall takes back every file make install put there.
  DESTDIR=$root bash "$source_dir/tools/uninstall.sh" "$build" /usr/local >"$scratch/log" 2>&1 ||
    fail "uninstall failed"
  left=$(cd "$root" && find . ! -type d)
  [ -z "$left" ] || fail "left after uninstall: $left"
  [ ! -e "$prefix/share/doc/larkmesh-tools" ] || fail "the documentation folder stayed after uninstall"
fi
echo "installed ($mode) and ran from $prefix"
