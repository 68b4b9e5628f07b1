#!/usr/bin/env bash
# The module's frame as the screen-saver daemon runs it, against the floor:
# CPU a minute of the module (all its threads) and of the X server while the
# real xscreensaver daemon shows it, beside the bare xcb + XRender client
# (bench/XRenderReference.cpp, its cheapest scene) drawing the same roll at
# the same step (3 px) in a window of the daemon window's size (the whole
# screen), on a private Xvfb with openbox. The two take turns, round by
# round, and which of them goes first alternates, so that a machine whose
# speed drifts affects them alike; the table gives the median of the rounds
# with the smallest and largest beside it, and the ratios a round.
#
# The daemon runs as an unprivileged user (it refuses to start modules as
# root) with a home of its own in this script's scratch folder, whose
# .xscreensaver lists only the build's module (see scripts/daemon-lib.sh).
# It starts the module at its own niceness, as it would on a desktop.
#
# Usage: scripts/daemon-frame-figures.sh [seconds a run, default 10] [rounds, default 5]
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR.
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
run_seconds=${1:-10}
rounds=${2:-5}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
reference=quorvane_xrender_reference
for p in QuorvaneHack "$reference"; do
  [ -x "$bin_dir/$p" ] || { echo "no $bin_dir/$p: build first (scripts/setup.sh figures && scripts/build.sh -DQUORVANE_FIGURES=ON)" >&2; exit 1; }
done
for p in xscreensaver xscreensaver-command xwininfo setpriv; do
  command -v "$p" >/dev/null || { echo "no $p here (scripts/setup.sh figures installs it)" >&2; exit 1; }
done
. scripts/daemon-lib.sh
xvfb_pid=${QUORVANE_XVFB_PID:-}
[ -n "$xvfb_pid" ] || { echo "the X server's process is not known" >&2; exit 1; }
screen=$(xdpyinfo | awk '$1 == "dimensions:" && !s { s = $2 } END { print s }')

work=$(mktemp -d /tmp/quorvane-daemon-frame-figures-XXXXXX)
bare_pid=""
daemon_pid=""
cleanup() {
  [ -z "$bare_pid" ] || stop_program "$bare_pid"
  [ -z "$daemon_pid" ] || stop_daemon
  rm -rf "$work"
}
trap cleanup EXIT

# The daemon's own processes (xscreensaver and the helpers it started),
# without the module $1.
daemon_pids() {
  ps -e -o pid=,ppid= | awk -v root="$daemon_pid" -v module="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q != "" && q != root && q > 1) q = parent[q]
                              if (q == root && p != module) print p } }'
}

# Has the daemon show its module; prints the module's pid. The daemon may let
# an activation pass unanswered right after it blanked or unblanked the
# screen: the command is sent again, every two seconds, up to $1 seconds.
activate_module() {
  local limit=$1 pid=""
  for _ in $(seq $(((limit + 1) / 2))); do
    xscreensaver-command -activate >/dev/null 2>&1 || true
    pid=$(wait_for_module 2) && { echo "$pid"; return 0; }
  done
  return 1
}

# The size (WxH) of the window the daemon gave the module $1.
module_window_size() {
  local window
  window=$(tr '\0' '\n' <"/proc/$1/environ" | awk -F= '$1 == "XSCREENSAVER_WINDOW" { print $2 }')
  [ -n "$window" ] || { echo "?"; return; }
  xwininfo -id "$window" | awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { print w "x" h }'
}

# The figures of a stretch: client and X server CPU s/min, ticks a second,
# and (for the module) the daemon's own CPU s/min; from the CPU readings at
# the start and the end of it and the ticks trace $1.
stretch_figures() {
  local ticks=$1 c0=$2 c1=$3 x0=$4 x1=$5 d0=$6 d1=$7 t0=$8 t1=$9 u0=${10} u1=${11} n
  n=$(ticks_between "$ticks" "$u0" "$u1")
  awk -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v d0="$d0" -v d1="$d1" -v t0="$t0" -v t1="$t1" \
      -v n="$n" -v u0="$u0" -v u1="$u1" 'BEGIN {
    s = t1 - t0
    printf "%.3f %.3f %.1f %.3f\n", (c1 - c0) / 1e9 / s * 60, (x1 - x0) / 1e9 / s * 60, n / (u1 - u0),
      (d1 - d0) / 1e9 / s * 60 }'
}

# One stretch of the module under the daemon: activated, warmed up (two
# seconds of frames, 128 ticks, after its start), measured, deactivated.
module_stretch() {
  local ticks="$daemon_dir/home/ticks" pid before c0 c1 x0 x1 d0 d1 t0 t1 u0 u1 size helpers
  before=$(count_lines "$ticks")
  pid=$(activate_module 10) ||
    { echo "the daemon started no module; its log ends:" >&2; tail -n 20 "$daemon_dir/daemon.log" >&2; return 1; }
  wait_for_ticks "$ticks" $((before + 128)) 20 ||
    { echo "the module under the daemon does not tick ($(count_lines "$ticks") ticks)" >&2; return 1; }
  size=$(module_window_size "$pid")
  [ "$size" = "$screen" ] || echo "the daemon's window is $size, not the screen's $screen" >&2
  echo "$size nice $(awk '{ sub(/^.*\) /, ""); print $17 }' "/proc/$pid/stat")" >"$work/module-window"
  mapfile -t helpers < <(daemon_pids "$pid")
  u0=$(uptime_seconds)
  c0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb_pid"); d0=$(cpu_ns "${helpers[@]}"); t0=$(now_seconds)
  run_stretch "$ticks" "$run_seconds" || { echo "the module under the daemon stopped ticking" >&2; return 1; }
  c1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb_pid"); d1=$(cpu_ns "${helpers[@]}"); t1=$(now_seconds)
  u1=$(uptime_seconds)
  [ "$(daemon_module_pid)" = "$pid" ] || { echo "the module ended while it was measured" >&2; return 1; }
  wait_for_tick_after "$ticks" "$u1" 10 || { echo "the module under the daemon stopped ticking" >&2; return 1; }
  xscreensaver-command -deactivate >/dev/null 2>&1 || true
  wait_for_module 10 gone || { echo "the module outlived the deactivation" >&2; return 1; }
  stretch_figures "$ticks" "$c0" "$c1" "$x0" "$x1" "$d0" "$d1" "$t0" "$t1" "$u0" "$u1"
}

# One stretch of the bare client at the screen's size, in the folder $1.
bare_stretch() {
  local dir=$1 c0 c1 x0 x1 t0 t1 u0 u1
  start_traced "$reference" "$dir" cheapest 3 "$screen"
  bare_pid=$started_pid
  wait_for_line "$dir/first-paint" 20 || { echo "the bare client painted no frame" >&2; return 1; }
  wait_for_ticks "$dir/ticks" 128 20 || { echo "the bare client does not tick" >&2; return 1; }
  u0=$(uptime_seconds)
  c0=$(cpu_ns "$bare_pid"); x0=$(cpu_ns "$xvfb_pid"); t0=$(now_seconds)
  run_stretch "$dir/ticks" "$run_seconds" || { echo "the bare client stopped ticking" >&2; return 1; }
  c1=$(cpu_ns "$bare_pid"); x1=$(cpu_ns "$xvfb_pid"); t1=$(now_seconds)
  u1=$(uptime_seconds)
  wait_for_tick_after "$dir/ticks" "$u1" 10 || { echo "the bare client stopped ticking" >&2; return 1; }
  stop_program "$bare_pid"
  bare_pid=""
  stretch_figures "$dir/ticks" "$c0" "$c1" "$x0" "$x1" 0 0 "$t0" "$t1" "$u0" "$u1"
}

load_start=$(uptime | sed 's/.*load/load/')
echo "$rounds rounds of the module under xscreensaver and the bare client, $run_seconds s each, on $DISPLAY ($screen)" >&2
start_daemon
for r in $(seq "$rounds"); do
  mkdir -p "$work/bare-$r"
  if [ $((r % 2)) -eq 1 ]; then
    module_stretch >>"$work/module.run"
    bare_stretch "$work/bare-$r" >>"$work/bare.run"
  else
    bare_stretch "$work/bare-$r" >>"$work/bare.run"
    module_stretch >>"$work/module.run"
  fi
done
load_end=$(uptime | sed 's/.*load/load/')
read -r window_size _ nice <"$work/module-window"

col() { awk -v c="$2" '{ print $c }' "$work/$1.run" | spread; }
total() { awk '{ printf "%.3f\n", $1 + $2 }' "$work/$1.run"; }
col1() { awk '{ print $1 }' "$work/$1.run"; }
ratio() { paste <("$3" "$1") <("$3" "$2") | awk '{ printf "%.2f\n", ($2 > 0) ? $1 / $2 : 0 }' | spread; }
row() { printf '%-33s %-22s %-22s %-22s %-22s %-20s %s\n' "$@"; }
echo "CPU s/min while running, $rounds interleaved rounds of $run_seconds s, which goes first alternating;" \
  "median (min .. max); ratios a round:"
row "" "client" "X server" "both" "÷ bare client, both" "÷ bare, client" "ticks/s"
row "QuorvaneHack under xscreensaver" "$(col module 1)" "$(col module 2)" "$(total module | spread)" \
  "$(ratio module bare total)" "$(ratio module bare col1)" "$(col module 3)"
row "  bare client ($screen, 3 px)" "$(col bare 1)" "$(col bare 2)" "$(total bare | spread)" "1" "1" "$(col bare 3)"
echo "The module's window: $window_size, niceness $nice; the daemon's own processes meanwhile: $(col module 4) CPU s/min."
echo "At the start: $load_start; at the end: $load_end."
