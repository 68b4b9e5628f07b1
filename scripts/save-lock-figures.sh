#!/usr/bin/env bash
# Saves taking turns on a large settings file: WRITERS processes (30) each
# save SAVES times (8) at once on a settings file of MEGABYTES (10), each
# save waiting for the lock as it must. Prints how many saves failed, how
# long the saves took, waiting included (longest, median), and how long all
# of them took together (whole seconds), for the saver of build/bin (or
# $QUORVANE_BIN_DIR) and, when $QUORVANE_REFERENCE_BIN names another build's
# bin folder, for that one in the same run.
#
#   scripts/save-lock-figures.sh [writers] [saves] [megabytes]
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
writers=${1:-30}
saves=${2:-8}
megabytes=${3:-10}

run() {
  local bin=$1 name=$2
  local drive
  drive=$(mktemp -d)
  mkdir -p "$drive/Windows"
  # Other programs' lines, CR LF each, about 45 bytes a line.
  awk -v lines=$((megabytes * 1024 * 1024 / 45)) \
    'BEGIN { for (i = 0; i < lines; i++) printf "Key%07d=a value another program keeps here\r\n", i }' \
    >"$drive/Windows/Control.ini"
  local pids=() began=$SECONDS
  for w in $(seq 1 "$writers"); do
    QUORVANE_DRIVE_C=$drive HOME=$drive "$bin/quorvane_concurrent_rewriter" "$w" "$saves" timed >"$drive/out.$w" &
    pids+=($!)
  done
  wait "${pids[@]}" || echo "$name: a writer ended badly" >&2
  local took=$((SECONDS - began))
  local size total failed longest median
  size=$(stat -c %s "$drive/Windows/Control.ini")
  total=$(cat "$drive"/out.* | wc -l)
  failed=$(cat "$drive"/out.* | grep -vc '^ok ' || true)
  longest=$(cat "$drive"/out.* | awk '{ print $4 }' | sort -n | tail -1)
  median=$(cat "$drive"/out.* | awk '{ print $4 }' | median)
  printf '%s: %d saves on a %.1f MB file, %d failed; longest %.0f ms, median %.0f ms; all in %d s\n' \
    "$name" "$total" "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" "$failed" "$longest" "$median" "$took"
  if [ "$failed" -gt 0 ]; then echo "  first failure: $(cat "$drive"/out.* | grep -v '^ok ' | head -1)"; fi
  rm -rf "$drive"
}

run "${QUORVANE_BIN_DIR:-build/bin}" "this build"
if [ -n "${QUORVANE_REFERENCE_BIN:-}" ]; then run "$QUORVANE_REFERENCE_BIN" "reference ($QUORVANE_REFERENCE_BIN)"; fi
