#!/usr/bin/env bash
# The frame against the floor: CPU a minute of each program while it runs
# (client, X server, both) beside the bare xcb + XRender client
# (bench/XRenderReference.cpp, its program scene) drawing the program's own
# frame (its masks, places and requests, from the program's mask trace) in
# a window of the same size, on a private Xvfb with openbox. Before the
# figures, scripts/reference-check.sh shows that each bare client draws its
# program's pixels (and leaves the mask traces the bare clients use). Quorvane (800 x 600, 3 px a tick), the module QuorvaneHack on
# the root window (the whole screen, 3 px) and QuorvaneWindow (its small
# window, 1 px) each have their own bare client. All take turns, round by
# round (A A' B B' C C' A A' ...), so that a machine whose speed drifts
# affects them alike; the table gives the median of the rounds with the
# smallest and largest beside it, and the ratios a round.
#
# With QUORVANE_BEFORE_BIN_DIR=<an earlier build's bin>, that build's three
# programs take turns with these in the same rounds.
#
# Usage: scripts/frame-figures.sh [seconds a run, default 10] [rounds, default 5]
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR.
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
run_seconds=${1:-10}
rounds=${2:-5}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
before_dir=${QUORVANE_BEFORE_BIN_DIR:-}
reference=quorvane_xrender_reference
for p in Quorvane QuorvaneWindow QuorvaneHack "$reference"; do
  [ -x "$bin_dir/$p" ] || { echo "no $bin_dir/$p: build first (scripts/setup.sh figures && scripts/build.sh -DQUORVANE_FIGURES=ON)" >&2; exit 1; }
done
xvfb_pid=${QUORVANE_XVFB_PID:-}
[ -n "$xvfb_pid" ] || { echo "the X server's process is not known" >&2; exit 1; }
screen=$(xdpyinfo | awk '$1 == "dimensions:" && !s { s = $2 } END { print s }')
# QuorvaneWindow's client size: 6855 x 1275 twips at the screen's 15 twips a pixel.
window_size=457x85

work=$(mktemp -d /tmp/quorvane-frame-figures-XXXXXX)
trap 'rm -rf "$work"' EXIT

masks=$work/masks
mkdir -p "$masks"
QUORVANE_MASKS_DIR=$masks scripts/reference-check.sh
echo

programs=(Quorvane Bare800x600 QuorvaneHack BareScreen QuorvaneWindow BareWindow)
# With QUORVANE_BARE_BATCHED=1, Quorvane is also set against the bare
# client's older scene (FreeType's glyphs, one Composite a line a tick,
# written in one go): it draws other pixels, and is kept for comparison.
[ -z "${QUORVANE_BARE_BATCHED:-}" ] || programs+=(BareBatched800x600)
[ -z "$before_dir" ] || programs+=(Quorvane@before QuorvaneHack@before QuorvaneWindow@before)

start_as() {
  case $1 in
  QuorvaneHack) start_traced QuorvaneHack "$2" -root ;;
  Bare800x600) start_traced "$reference" "$2" program 3 800x600 "masks=$masks/Quorvane.masks" colours=255,125,80 ;;
  BareBatched800x600) start_traced "$reference" "$2" cheapest 3 800x600 batched ;;
  BareScreen) start_traced "$reference" "$2" program 3 "$screen" "masks=$masks/QuorvaneHack.masks" colours=255,125,80 ;;
  BareWindow) start_traced "$reference" "$2" program 1 "$window_size" "masks=$masks/QuorvaneWindow.masks" colours=50,150,255 ;;
  *@before) bin_dir=$before_dir start_as "${1%@before}" "$2" ;;
  *) start_traced "$1" "$2" ;;
  esac
}

# One stretch of running of $1 in the folder $2: client and X server CPU
# s/min, ticks a second.
running_figures() {
  local name=$1 dir=$2 pid c0 c1 x0 x1 t0 t1 u0 u1 n
  start_as "$name" "$dir"
  pid=$started_pid
  wait_for_line "$dir/first-paint" 20 || { echo "$name painted no frame" >&2; stop_program "$pid"; return 1; }
  # Warm-up: fonts, masks and colours made, two seconds of frames drawn.
  wait_for_ticks "$dir/ticks" 128 20 || { echo "$name does not tick" >&2; stop_program "$pid"; return 1; }
  u0=$(uptime_seconds)
  c0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb_pid"); t0=$(now_seconds)
  run_stretch "$dir/ticks" "$run_seconds" || { echo "$name stopped ticking" >&2; stop_program "$pid"; return 1; }
  c1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb_pid"); t1=$(now_seconds)
  u1=$(uptime_seconds)
  wait_for_tick_after "$dir/ticks" "$u1" 10 || { echo "$name stopped ticking" >&2; stop_program "$pid"; return 1; }
  stop_program "$pid"
  n=$(ticks_between "$dir/ticks" "$u0" "$u1")
  awk -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v t0="$t0" -v t1="$t1" \
      -v n="$n" -v u0="$u0" -v u1="$u1" 'BEGIN {
    s = t1 - t0
    printf "%.3f %.3f %.1f\n", (c1 - c0) / 1e9 / s * 60, (x1 - x0) / 1e9 / s * 60, n / (u1 - u0) }'
}

echo "$rounds rounds of ${programs[*]}, $run_seconds s each, on $DISPLAY ($screen); load: $(uptime | sed 's/.*load/load/')" >&2
for r in $(seq "$rounds"); do
  for p in "${programs[@]}"; do running_figures "$p" "$work/$p-$r" >>"$work/$p.run"; done
done
echo "load at the end: $(uptime | sed 's/.*load/load/')" >&2

col() { awk -v c="$2" '{ print $c }' "$work/$1.run" | spread; }
total() { awk '{ printf "%.3f\n", $1 + $2 }' "$work/$1.run"; }
ratio() { paste <("$3" "$1") <("$3" "$2") | awk '{ printf "%.2f\n", ($2 > 0) ? $1 / $2 : 0 }' | spread; }
col1() { awk '{ print $1 }' "$work/$1.run"; }
row() { printf '%-30s %-22s %-22s %-22s %-22s %-20s %s\n' "$@"; }
echo
echo "CPU s/min while running, $rounds interleaved rounds of $run_seconds s; median (min .. max); ratios a round:"
row "" "client" "X server" "both" "÷ bare client, both" "÷ bare, client" "ticks/s"
pair() {
  row "$1" "$(col "$1" 1)" "$(col "$1" 2)" "$(total "$1" | spread)" "$(ratio "$1" "$2" total)" \
    "$(ratio "$1" "$2" col1)" "$(col "$1" 3)"
  row "  bare client ($3)" "$(col "$2" 1)" "$(col "$2" 2)" "$(total "$2" | spread)" "1" "1" "$(col "$2" 3)"
}
pair Quorvane Bare800x600 "800x600, 3 px"
pair QuorvaneHack BareScreen "$screen, 3 px"
pair QuorvaneWindow BareWindow "$window_size, 1 px"
if [ -n "${QUORVANE_BARE_BATCHED:-}" ]; then
  echo
  echo "Against the bare client writing a tick's requests in one go, same rounds:"
  pair Quorvane BareBatched800x600 "800x600, 3 px, batched"
fi
if [ -n "$before_dir" ]; then
  echo
  echo "Before ($before_dir), same rounds:"
  pair Quorvane@before Bare800x600 "800x600, 3 px"
  pair QuorvaneHack@before BareScreen "$screen, 3 px"
  pair QuorvaneWindow@before BareWindow "$window_size, 1 px"
fi
