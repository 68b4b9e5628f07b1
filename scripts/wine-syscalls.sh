#!/usr/bin/env bash
# System calls a tick of the Windows saver under Wine and of the bare GDI
# client that draws its scene (bench/Win32GdiReference.cpp): each runs in a
# Wine prefix of a temporary folder on a private Xvfb, and after a warm-up
# `strace -c -f` is attached to it (every thread) for a stretch of running;
# the calls it counted are divided by the ticks of the stretch (the
# QUORVANE_TRACE_TICKS trace). Prints the calls a tick and the ten
# commonest calls of each.
#
# Usage: scripts/wine-syscalls.sh [seconds, default 10]
# Uses build-windows/bin (or $QUORVANE_WINDOWS_BIN_DIR). Needs strace.
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
seconds=${1:-10}
bin_dir=${QUORVANE_WINDOWS_BIN_DIR:-$PWD/build-windows/bin}
reference_dir=${QUORVANE_WINDOWS_TEST_PROGRAM_DIR:-$bin_dir/../test-programs}
command -v strace >/dev/null || die "strace is missing (apt-get install strace)"
temporary_wine_prefix wine-syscalls
wineboot -i >"$work/wineboot.log" 2>&1

for p in Quorvane.scr quorvane_gdi_reference.exe; do
  dir=$work/$p
  mkdir -p "$dir"
  args=()
  [ "$p" = Quorvane.scr ] && args=(/s)
  program=$bin_dir/$p
  [ "$p" = Quorvane.scr ] || program=$reference_dir/$p
  QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" QUORVANE_TRACE_TICKS="$dir/ticks" \
    wine "$program" "${args[@]}" >"$dir/output" 2>&1 &
  pid=$!
  wait_for_line "$dir/first-paint" 60 || { echo "$p painted nothing" >&2; stop_program "$pid"; continue; }
  wait_for_ticks "$dir/ticks" 128 30 || { echo "$p does not tick" >&2; stop_program "$pid"; continue; }
  # The Windows process: wine's loader replaces itself, so the pid is the program's.
  strace -c -f -p "$pid" -o "$dir/strace" 2>"$dir/strace.err" &
  strace_pid=$!
  poll_until 10 grep -qs "Process $pid attached" "$dir/strace.err" || true
  u0=$(uptime_seconds)
  run_stretch "$dir/ticks" "$seconds" || echo "$p stopped ticking" >&2
  u1=$(uptime_seconds)
  kill -INT "$strace_pid"
  wait "$strace_pid" 2>/dev/null || true
  stop_program "$pid"
  ticks=$(ticks_between "$dir/ticks" "$u0" "$u1")
  calls=$(awk '$NF == "total" { print $4 }' "$dir/strace")
  awk -v c="$calls" -v t="$ticks" -v p="$p" -v s="$u0" -v e="$u1" \
    'BEGIN { printf "%-28s %6.1f system calls a tick (%d calls, %d ticks, %.1f ticks a second)\n", p, c / t, c, t, t / (e - s) }'
  awk -v t="$ticks" 'NR > 2 && $1 !~ /^-/ && $NF != "total" { printf "    %-22s %6.2f a tick\n", $NF, $4 / t }' "$dir/strace" |
    sort -k2 -rn | head -10
done
