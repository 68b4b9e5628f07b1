#!/usr/bin/env bash
# Figures of QuorvaneWayland under headless sway (pixman renderer) on two
# outputs of 1280x720 at scale 1, against the floor: the bare wayland-client
# program that draws the same frames (bench/WaylandReference.cpp; the tests
# check that its frames are the program's, pixel for pixel).
#
# In each round every program and the floor run in turn, each for a stretch of
# SECONDS after two seconds of warm-up, with the figures of the round taken
# against the floor of the same round:
#
#   client, server     CPU time of the program's process (every thread) and
#                      of sway over the stretch, in ms a second, from the
#                      scheduler's account (/proc/<pid>/task/*/schedstat,
#                      nanoseconds), not from clock ticks
#   total              client + server
#   ratios             client and total over the floor's of the same round;
#                      the median of the per-round ratios (lowest .. highest)
#   ticks a second     ticks in the stretch (QUORVANE_TRACE_TICKS; "-" for a
#                      program that writes no such trace)
#   peak memory        VmHWM at the end of the stretch; beside it the memory
#                      besides the frame buffers (VmRSS less RssShmem: the
#                      shared-memory buffers, two an output, are the same
#                      for every program that draws the frame)
#   first frame        from the moment the program is started (the shell
#                      notes the time right before it replaces itself with
#                      the program) to its first committed frame
#                      (QUORVANE_TRACE_FIRST_PAINT)
#
# Usage: scripts/wayland-figures.sh [seconds a stretch, default 10] [rounds, default 5]
# The programs: $QUORVANE_WAYLAND_PROGRAMS, blank-separated NAME=PATH pairs
# (default QuorvaneWayland=build/bin/QuorvaneWayland, or from
# $QUORVANE_BIN_DIR), so that a build of another version can be measured in
# the same rounds; the floor: $QUORVANE_WAYLAND_FLOOR (default
# quorvane_wayland_reference beside the first program). Only the programs this
# script started are ended, by their process ids.
source "$(dirname "$0")/prelude.sh"
source scripts/sway-lib.sh
bin_dir=$(realpath "${QUORVANE_BIN_DIR:-build/bin}")
source scripts/measure-lib.sh
seconds=${1:-10}
rounds=${2:-5}
programs=${QUORVANE_WAYLAND_PROGRAMS:-QuorvaneWayland=$bin_dir/QuorvaneWayland}
floor=$(realpath "${QUORVANE_WAYLAND_FLOOR:-$bin_dir/quorvane_wayland_reference}")
work=$(mktemp -d /tmp/quorvane-wlfig-XXXXXX)
chmod 755 "$work"
running_pid=
trap '[ -z "$running_pid" ] || stop_program "$running_pid"; stop_sway; rm -rf "$work"' EXIT

# The session: a fresh sway whose PATH holds each program under its name.
stop_sway
mkdir -p "$work/s/bin"
names=()
for entry in $programs floor="$floor"; do
  name=${entry%%=*}
  ln -s "$(realpath "${entry#*=}")" "$work/s/bin/$name"
  names+=("$name")
done
start_sway "$work/s" "1280x720 1280x720"
chmod 777 "$work/s/home"

# Runs the program named $1 for one stretch; appends to $work/$1 one line:
# "client-ms/s server-ms/s ticks/s peak-kB first-frame-ms own-kB".
measure() {
  local name=$1 run="$work/s/home/run-$1-$RANDOM"
  mkdir -p "$run"
  chmod 777 "$run"
  start_in_session QUORVANE_TRACE_FIRST_PAINT="$run/first" QUORVANE_TRACE_TICKS="$run/ticks" \
    bash -c 't=$EPOCHREALTIME; echo "${t/./}" >"$1"; exec "$2"' _ "$run/start" "$name" >"$run/log" 2>&1
  running_pid=$STARTED_PID
  # A frame on each output, then two seconds of ticks.
  poll_until 20 trace_holds "$run/first" 2 || { echo "$name drew no frame on both outputs" >&2; cat "$run/log" >&2; return 1; }
  # A program that writes no ticks trace (an older build) is measured over
  # a stretch of the clock instead, its ticks unknown.
  local traced=1
  poll_until 3 trace_holds "$run/ticks" 1 || traced=0
  if [ "$traced" = 1 ]; then
    wait_for_ticks "$run/ticks" 128 20 || { echo "$name does not tick" >&2; return 1; }
  else
    sleep 2
  fi
  local t0 c0 s0 t1 c1 s1 peak own
  t0=$(uptime_seconds); c0=$(cpu_ns "$running_pid"); s0=$(cpu_ns "$SWAY_PID")
  if [ "$traced" = 1 ]; then
    run_stretch "$run/ticks" "$seconds" || { echo "$name stopped ticking" >&2; return 1; }
  else
    sleep "$seconds"
  fi
  t1=$(uptime_seconds); c1=$(cpu_ns "$running_pid"); s1=$(cpu_ns "$SWAY_PID")
  peak=$(status_kb "$running_pid" VmHWM)
  own=$(($(status_kb "$running_pid" VmRSS) - $(status_kb "$running_pid" RssShmem)))
  stop_program "$running_pid"
  running_pid=
  local ticks first
  ticks=-1
  [ "$traced" = 0 ] || ticks=$(awk -v a="$t0" -v b="$(awk -v a="$t0" -v s="$seconds" 'BEGIN { print a + s }')" \
    '$1 >= a * 1e6 && $1 < b * 1e6 { n++ } END { print n + 0 }' "$run/ticks")
  first=$(awk -v s="$(cat "$run/start")" 'NR == 1 { printf "%.2f", ($1 - s) / 1000 }' "$run/first")
  awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v t="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    -v ticks="$ticks" -v span="$seconds" -v peak="$peak" -v first="$first" -v own="$own" \
    'BEGIN { printf "%.3f %.3f %s %d %s %d\n", c / 1e6 / t, s / 1e6 / t, ticks < 0 ? "-" : sprintf("%.2f", ticks / span), peak, first, own }' >>"$work/$name"
}

echo "$rounds rounds of $seconds s: ${names[*]} in turns, on two outputs of 1280x720 ..." >&2
for r in $(seq "$rounds"); do
  # The order turns round each round, so that no program always follows the same one.
  order=("${names[@]:$((r % ${#names[@]}))}" "${names[@]:0:$((r % ${#names[@]}))}")
  for name in "${order[@]}"; do measure "$name"; done
  echo "  round $r done" >&2
done
stop_sway

# Column $2 of the results of $1, one value a round.
column() { awk -v k="$2" '{ print $k }' "$work/$1"; }
# Per-round ratios of program $1 over the floor: of the client (k = 1) or of the total (k = 0).
ratios() {
  paste -d' ' "$work/$1" "$work/floor" | awk -v k="$2" '{
      p = k ? $1 : $1 + $2; q = k ? $7 : $7 + $8
      if (q > 0) printf "%.3f\n", p / q }'
}
mb() { awk '{ printf "%.1f\n", $1 / 1024 }'; }

echo "QuorvaneWayland under headless sway (pixman), two outputs of 1280x720 at scale 1;"
echo "$rounds interleaved rounds of $seconds s; medians (lowest .. highest) over the rounds"
for name in "${names[@]}"; do
  echo "$name"
  printf '  %-22s %s\n' "client ms/s" "$(column "$name" 1 | spread)"
  printf '  %-22s %s\n' "server ms/s" "$(column "$name" 2 | spread)"
  printf '  %-22s %s\n' "total ms/s" "$(awk '{ printf "%.3f\n", $1 + $2 }' "$work/$name" | spread)"
  if [ "$name" != floor ]; then
    printf '  %-22s %s\n' "client / floor" "$(ratios "$name" 1 | spread)"
    printf '  %-22s %s\n' "total / floor" "$(ratios "$name" 0 | spread)"
  fi
  printf '  %-22s %s\n' "ticks a second" "$(column "$name" 3 | { grep -v -- - || true; } | spread)"
  printf '  %-22s %s\n' "peak memory MB" "$(column "$name" 4 | mb | spread)"
  printf '  %-22s %s\n' "besides the buffers MB" "$(column "$name" 6 | mb | spread)"
  printf '  %-22s %s\n' "first frame ms" "$(column "$name" 5 | spread)"
done
