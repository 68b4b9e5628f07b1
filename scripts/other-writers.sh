#!/usr/bin/env bash
# Saves among other programs that write the settings file without our lock:
# ROUNDS (100) randomised rounds against a program rewriting the file in
# place (stopping partway in most of them) and as many against one renaming
# a file of its own over it. Prints, for each, the rounds in which the other
# program's change was lost and what the saver told its user; with
# $QUORVANE_REFERENCE_BIN (another build's bin folder) the same rounds with
# that build's saver, in the same run. Uses build/bin (or $QUORVANE_BIN_DIR).
#
#   scripts/other-writers.sh [rounds] [seed]
source "$(dirname "$0")/prelude.sh"
rounds=${1:-100}
seed=${2:-20261222}
bin=${QUORVANE_BIN_DIR:-build/bin}
status=0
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
