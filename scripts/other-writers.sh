#!/usr/bin/env bash
# Saves among other programs that write the settings file without our lock:
# ROUNDS (100) randomised rounds against a program rewriting the file in
# place (stopping partway in most of them) and as many against one renaming
# a file of its own over it. Prints, for each, the rounds in which the other
# program's change was lost and what the saver told its user; with
# $QUORVANE_REFERENCE_BIN (another build's bin folder) the same rounds with
# that build's saver, in the same run. Uses build/bin (or $QUORVANE_BIN_DIR).
#
# With --windows, the same rounds with the Windows programs under Wine
# (build-windows/test-programs, or $QUORVANE_WINDOWS_TEST_PROGRAM_DIR, as scripts/build-windows.sh
# builds it), the other program a Win32 one too (in place with an editor's
# share modes; by MoveFileExW or ReplaceFileW), in a fresh Wine prefix of a
# temporary folder (never ~/.wine); with $QUORVANE_WINDOWS_REFERENCE_BIN (another
# Windows build's folder holding its quorvane_concurrent_rewriter.exe) the
# same rounds with that build's saver, in the same run.
#
#   scripts/other-writers.sh [--windows] [rounds] [seed]
source "$(dirname "$0")/prelude.sh"
windows=0
if [ "${1:-}" = --windows ]; then
  windows=1
  shift
fi
rounds=${1:-100}
seed=${2:-20261222}
status=0
if [ "$windows" = 1 ]; then
  bin=${QUORVANE_WINDOWS_TEST_PROGRAM_DIR:-build-windows/test-programs}
  [ -f "$bin/quorvane_foreign_rounds.exe" ] || die "no $bin/quorvane_foreign_rounds.exe (scripts/build-windows.sh builds it)"
  run=$(mktemp -d /tmp/quorvane-wine-rounds-XXXXXX)
  export WINEPREFIX="$run/prefix"
  cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$run"
  }
  trap cleanup EXIT
  for mode in in-place rename; do
    echo "== the Windows build under Wine ($(wine --version 2>/dev/null || echo wine))"
    tests/windows/wine-run.sh "$WINEPREFIX" "$bin/quorvane_foreign_rounds.exe" "$mode" "$rounds" "$seed" \
      2>"$run/$mode.log" || status=1
    cat "$run/$mode.log" >&2
    if [ -n "${QUORVANE_WINDOWS_REFERENCE_BIN:-}" ]; then
      echo "== reference: the saver of $QUORVANE_WINDOWS_REFERENCE_BIN"
      reference=$(realpath "$QUORVANE_WINDOWS_REFERENCE_BIN/quorvane_concurrent_rewriter.exe")
      QUORVANE_SAVER="Z:${reference//\//\\}" tests/windows/wine-run.sh "$WINEPREFIX" \
        "$bin/quorvane_foreign_rounds.exe" "$mode" "$rounds" "$seed" 2>/dev/null || true
    fi
  done
  exit $status
fi
bin=${QUORVANE_BIN_DIR:-build/bin}
for mode in in-place rename; do
  echo "== this build"
  "$bin/quorvane_foreign_rounds" "$mode" "$rounds" "$seed" 2>/dev/null || status=1
  if [ -n "${QUORVANE_REFERENCE_BIN:-}" ]; then
    echo "== reference: the saver of $QUORVANE_REFERENCE_BIN"
    QUORVANE_SAVER=$QUORVANE_REFERENCE_BIN/quorvane_concurrent_rewriter \
      "$bin/quorvane_foreign_rounds" "$mode" "$rounds" "$seed" 2>/dev/null || true
  fi
done
exit $status
