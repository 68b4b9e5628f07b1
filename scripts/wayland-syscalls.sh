#!/usr/bin/env bash
# System calls a tick of QuorvaneWayland and of its floor (the bare
# wayland-client program, bench/WaylandReference.cpp) under headless sway on
# two outputs of 1280x720: each runs in turn; after its first frames and two
# seconds of ticks `strace -c -f` is attached to it (every thread) for a
# stretch of running, and the calls it counted are divided by the ticks of
# the stretch (the QUORVANE_TRACE_TICKS trace). Prints the calls a tick and
# the commonest calls of each.
#
# Usage: scripts/wayland-syscalls.sh [seconds, default 10]
# The programs: $QUORVANE_WAYLAND_PROGRAMS and $QUORVANE_WAYLAND_FLOOR, as
# for scripts/wayland-figures.sh. Only the programs this script started are
# ended, by their process ids. Needs strace.
source "$(dirname "$0")/prelude.sh"
source scripts/sway-lib.sh
source scripts/measure-lib.sh
command -v strace >/dev/null || die "strace is missing (apt-get install strace)"
seconds=${1:-10}
bin_dir=$(realpath "${QUORVANE_BIN_DIR:-build/bin}")
programs=${QUORVANE_WAYLAND_PROGRAMS:-QuorvaneWayland=$bin_dir/QuorvaneWayland}
floor=$(realpath "${QUORVANE_WAYLAND_FLOOR:-$bin_dir/quorvane_wayland_reference}")
work=$(mktemp -d /tmp/quorvane-wlsys-XXXXXX)
chmod 755 "$work"
running_pid=
trap '[ -z "$running_pid" ] || stop_program "$running_pid"; stop_sway; rm -rf "$work"' EXIT

mkdir -p "$work/s/bin"
names=()
for entry in $programs floor="$floor"; do
  ln -s "$(realpath "${entry#*=}")" "$work/s/bin/${entry%%=*}"
  names+=("${entry%%=*}")
done
start_sway "$work/s" "1280x720 1280x720"
chmod 777 "$work/s/home"

for name in "${names[@]}"; do
  run="$work/s/home/run-$name"
  mkdir -p "$run"
  chmod 777 "$run"
  start_in_session QUORVANE_TRACE_FIRST_PAINT="$run/first" QUORVANE_TRACE_TICKS="$run/ticks" "$name" >"$run/log" 2>&1
  running_pid=$STARTED_PID
  poll_until 20 trace_holds "$run/first" 2 || { echo "$name drew no frame on both outputs" >&2; cat "$run/log" >&2; exit 1; }
  wait_for_ticks "$run/ticks" 128 20 || { echo "$name does not tick" >&2; exit 1; }
  strace -c -f -p "$running_pid" -o "$work/$name.strace" 2>"$work/$name.strace-err" &
  strace_pid=$!
  poll_until 10 grep -qs "attached" "$work/$name.strace-err" || true
  u0=$(uptime_seconds)
  run_stretch "$run/ticks" "$seconds" || echo "$name stopped ticking" >&2
  u1=$(uptime_seconds)
  kill -INT "$strace_pid"
  wait "$strace_pid" 2>/dev/null || true
  stop_program "$running_pid"
  running_pid=
  ticks=$(ticks_between "$run/ticks" "$u0" "$u1")
  calls=$(awk '$NF == "total" { print $4 }' "$work/$name.strace")
  awk -v c="$calls" -v t="$ticks" -v p="$name" -v s="$u0" -v e="$u1" \
    'BEGIN { printf "%-18s %6.2f system calls a tick (%d calls, %d ticks, %.1f ticks a second)\n", p, c / t, c, t, t / (e - s) }'
  awk -v t="$ticks" 'NR > 2 && $1 !~ /^-/ && $NF != "total" { printf "    %-18s %6.2f a tick\n", $NF, $4 / t }' \
    "$work/$name.strace" | sort -k2 -rn | head -8
done
