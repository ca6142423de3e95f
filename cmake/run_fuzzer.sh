#!/usr/bin/env bash
# run_fuzzer.sh <fuzz target> <libFuzzer arguments...>
# Runs a fuzz target with TMPDIR set to a fresh folder that is removed when
# the run ends, however it ends (a finding, a timeout, a crash), so the
# scratch files a target makes under TMPDIR never outlive it. The target's
# exit status is passed on.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lmx-fuzz.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
TMPDIR=$scratch "$@"
