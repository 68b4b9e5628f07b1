#!/usr/bin/env bash
# Figures of QuorvaneWayland under headless sway (pixman renderer), measured:
#
#   idle daemon to first frame  `swayidle timeout 1` runs a command that notes
#                          the time and then starts quorvane-wayland; from
#                          that time to its first committed frame
#                          (QUORVANE_TRACE_FIRST_PAINT); median of several.
#   CPU per minute         user + system time (/proc/<pid>/stat) of the
#                          program and of sway over a stretch of running,
#                          after 2 s of warm-up, scaled to a minute; against
#                          the bare wayland-client reference drawing the same
#                          scene with damage (bench/WaylandReference.cpp), in
#                          turns (program, reference, program, ...); median.
#   memory                 VmRSS and VmHWM of the program after 5 s of running,
#                          with one and with two outputs.
#
# Usage: scripts/wayland-figures.sh [seconds a run, default 30] [rounds, default 3] [start-ups, default 5]
# Outputs 1280x720 at scale 1. The programs are taken from build/bin, or $QUORVANE_BIN_DIR.
source "$(dirname "$0")/prelude.sh"
source scripts/sway-lib.sh
seconds=${1:-30}
rounds=${2:-3}
startups=${3:-5}
bin=$(realpath "${QUORVANE_BIN_DIR:-build/bin}")
hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/quorvane-wlfig-XXXXXX)
chmod 755 "$work"
trap 'stop_sway; rm -rf "$work"' EXIT

cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # clock ticks, user + system
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
wait_line() {  # file count deadline-seconds: until the file has that many lines
  for _ in $(seq $(($3 * 50))); do
    [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.02
  done
  return 1
}

session() {  # outputs: a fresh sway with the program linked as quorvane-wayland
  stop_sway
  rm -rf "$work/s"
  mkdir -p "$work/s/bin" "$work/s/home"
  ln -s "$bin/QuorvaneWayland" "$work/s/bin/quorvane-wayland"
  ln -s "$bin/quorvane_wayland_reference" "$work/s/bin/reference"
  start_sway "$work/s" "$1"
  chmod 777 "$work/s/home"
}

# Runs one program (quorvane-wayland or reference) for $seconds; prints
# "client-cpu sway-cpu" in seconds a minute, and VmHWM in kB.
running() {
  local trace="$work/s/home/first-$RANDOM" pid c0 s0 c1 s1
  start_in_session QUORVANE_TRACE_FIRST_PAINT="$trace" "$1" >"$work/s/home/$1.log" 2>&1
  pid=$STARTED_PID
  wait_line "$trace" 1 10 || { echo "$1 drew no frame" >&2; cat "$work/s/home/$1.log" >&2; return 1; }
  sleep 2  # warm-up
  c0=$(cpu "$pid"); s0=$(cpu "$SWAY_PID")
  sleep "$seconds"
  c1=$(cpu "$pid"); s1=$(cpu "$SWAY_PID")
  local hwm; hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$seconds" -v h="$hwm" \
    'BEGIN {printf "%.3f %.3f %d\n", c / hz * 60 / t, s / hz * 60 / t, h}'
}

echo "idle daemon to first frame, $startups start-ups ..." >&2
session "1280x720 1280x720"
: >"$work/startup"
for i in $(seq "$startups"); do
  rm -f "$work/s/home/started" "$work/s/home/first"
  start_in_session QUORVANE_TRACE_FIRST_PAINT="$work/s/home/first" swayidle -w timeout 1 \
    'date +%s%6N >"$HOME/started"; quorvane-wayland &' >"$work/swayidle.log" 2>&1
  idle=$STARTED_PID
  wait_line "$work/s/home/first" 1 15 || { echo "no first frame" >&2; cat "$work/swayidle.log" >&2; exit 1; }
  echo $(( $(cut -d' ' -f1 "$work/s/home/first" | head -1) - $(cat "$work/s/home/started") )) >>"$work/startup"
  kill "$idle"; wait "$idle" 2>/dev/null || true
  in_session quorvane-wayland --stop || true  # this session's saver only

done

echo "CPU, $rounds rounds of $seconds s each, in turns ..." >&2
: >"$work/program"; : >"$work/reference"
for r in $(seq "$rounds"); do
  running quorvane-wayland >>"$work/program"
  running reference >>"$work/reference"
done

echo "memory with one and with two outputs ..." >&2
mem() {
  session "$1"
  local trace="$work/s/home/mem-first" pid
  start_in_session QUORVANE_TRACE_FIRST_PAINT="$trace" quorvane-wayland >/dev/null 2>&1
  pid=$STARTED_PID
  wait_line "$trace" "$2" 10 || echo "not every output got a frame" >&2
  sleep 5
  awk '/VmRSS|VmHWM/ {printf "%s %d kB  ", $1, $2}' "/proc/$pid/status"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
mem "1280x720" 1 >"$work/mem1"
mem "1280x720 1280x720" 2 >"$work/mem2"
stop_sway
one=$(cat "$work/mem1")
two=$(cat "$work/mem2")

col() { awk -v k="$2" '{print $k}' "$work/$1" | median; }
range() { awk -v k="$2" '{print $k}' "$work/$1" | sort -n | awk '{a[NR]=$1} END {printf "%s..%s", a[1], a[NR]}'; }
p=$(awk -v a="$(col program 1)" -v b="$(col program 2)" 'BEGIN {print a + b}')
q=$(awk -v a="$(col reference 1)" -v b="$(col reference 2)" 'BEGIN {print a + b}')
echo "QuorvaneWayland under headless sway 1.7 (pixman), two outputs of 1280x720 at scale 1"
printf '  %-44s %s ms (each: %s)\n' "swayidle's command to first frame, median" \
  "$(awk '{print $1 / 1000}' "$work/startup" | median)" "$(awk '{printf "%.1f ", $1 / 1000}' "$work/startup")"
printf '  %-44s %s + %s = %s (client range %s)\n' "CPU s/min, program + sway" "$(col program 1)" "$(col program 2)" "$p" "$(range program 1)"
printf '  %-44s %s + %s = %s (client range %s)\n' "CPU s/min, reference + sway" "$(col reference 1)" "$(col reference 2)" "$q" "$(range reference 1)"
printf '  %-44s %s\n' "ratio program / reference (both + sway)" "$(awk -v p="$p" -v q="$q" 'BEGIN {if (q + 0 > 0) printf "%.2f", p / q; else print "n/a"}')"
printf '  %-44s %s kB / %s kB\n' "peak memory while running, program / reference" "$(col program 3)" "$(col reference 3)"
printf '  %-44s %s\n' "memory, one output" "$one"
printf '  %-44s %s\n' "memory, two outputs" "$two"
