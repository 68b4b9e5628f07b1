#!/usr/bin/env bash
# Whether each bare client the frame figures measure against draws its
# program's own pixels: Quorvane (800 x 600, 3 px a tick), the module on the
# root window (3 px) and QuorvaneWindow (its small window, 1 px), each run
# with its label renderer's mask trace (QUORVANE_TRACE_MASKS), stopped at
# three moments and its window's pixels taken; the bare client's program
# scene then draws the same ticks from that trace and writes its pixels
# after each of the ticks around the one the program had reached. For each
# moment: the tick whose frame is nearest the program's, and the pixels that
# differ (0, or how many and where).
#
# Usage: scripts/reference-check.sh
# With QUORVANE_MASKS_DIR=<folder>, each program's mask trace is kept there
# as <program>.masks (the frame figures draw their bare clients from them).
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR.
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
reference=quorvane_xrender_reference
for p in Quorvane QuorvaneWindow QuorvaneHack "$reference"; do
  [ -x "$bin_dir/$p" ] || die "no $bin_dir/$p: build first (scripts/build.sh)"
done
screen=$(xdpyinfo | awk '$1 == "dimensions:" && !s { s = $2 } END { print s }')
work=$(mktemp -d /tmp/quorvane-reference-check-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The window a program of the pid $1 shows (the module's is the root).
window_of() {
  if [ "$2" = root ]; then echo root; return; fi
  xdotool search --all --pid "$1" --onlyvisible --name Form1 2>/dev/null | head -1
}
has_window() { [ -n "$(window_of "$1" "$2")" ]; }

# Pixels of the window $1 as 8-bit RGB into $2: taken until two takes agree
# (so that every request the program sent before it stopped is drawn).
take_pixels() {
  local previous="$2.previous"
  /usr/bin/import -window "$1" -depth 8 "rgb:$previous"
  for _ in $(seq 50); do
    /usr/bin/import -window "$1" -depth 8 "rgb:$2"
    cmp -s "$2" "$previous" && return 0
    mv "$2" "$previous"
  done
  return 1
}

# The ticks the stopped program $1 had started: the trace's lines, and the
# ticks of the time since its last written line.
ticks_started() {
  awk -v now="$(uptime_seconds)" '{ n++; last = $1 } END { printf "%d\n", n + (now * 1e6 - last) / 15625 }' "$1"
}

# check <name> <step> <size> <colours> <program arguments...>
check() {
  local name=$1 step=$2 size=$3 colours=$4 dir=$work/$1 pid window estimate
  shift 4
  mkdir -p "$dir"
  QUORVANE_TRACE_MASKS="$dir/masks" start_traced "$name" "$dir" "$@"
  pid=$started_pid
  wait_for_line "$dir/first-paint" 20 || { echo "$name painted no frame" >&2; stop_program "$pid"; return 1; }
  local kind=window
  [ "$name" = QuorvaneHack ] && kind=root
  poll_until 20 has_window "$pid" "$kind" || { echo "$name shows no window" >&2; stop_program "$pid"; return 1; }
  window=$(window_of "$pid" "$kind")
  for moment in 1 2 3; do
    # Two, five and nine seconds of ticks: the first wraps are behind.
    wait_for_ticks "$dir/ticks" $((64 * (moment * moment + 1))) 30 ||
      { echo "$name does not tick" >&2; stop_program "$pid"; return 1; }
    kill -STOP "$pid"
    estimate=$(ticks_started "$dir/ticks")
    take_pixels "$window" "$dir/program-$moment.rgb" || echo "$name: its pixels did not settle" >&2
    kill -CONT "$pid"
    mkdir -p "$dir/frames-$moment"
    "$bin_dir/$reference" program "$step" "$size" "masks=$dir/masks" "colours=$colours" \
      "frames=$((estimate - 12))-$((estimate + 12)):$dir/frames-$moment" >"$dir/reference.out" 2>&1 ||
      { cat "$dir/reference.out" >&2; stop_program "$pid"; return 1; }
    scripts/nearest-frame.py "$dir/program-$moment.rgb" "$dir/frames-$moment" "$size" "$name" "$moment" "$estimate"
    rm -rf "$dir/frames-$moment"
  done
  stop_program "$pid"
  [ -z "${QUORVANE_MASKS_DIR:-}" ] || cp "$dir/masks" "$QUORVANE_MASKS_DIR/$name.masks"
}

echo "Each program beside its bare client (program scene), on $DISPLAY ($screen):"
check Quorvane 3 800x600 255,125,80
check QuorvaneHack 3 "$screen" 255,125,80 -root
check QuorvaneWindow 1 457x85 50,150,255
