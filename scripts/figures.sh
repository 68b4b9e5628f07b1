#!/usr/bin/env bash
# Prints one table of whole-process figures for Quorvane (run mode),
# QuorvaneWindow and the module quorvane (QuorvaneHack) run by the real
# screen-saver daemon (xscreensaver, full screen), on a private Xvfb server
# with the openbox window manager:
#
#   start to first frame  from the moment the shell starts the program to the
#                         end of the first paint of its window (the run
#                         time's QUORVANE_TRACE_FIRST_PAINT trace, taken just
#                         before Qt hands the painted frame to the X server);
#                         median, minimum and maximum of several start-ups.
#   CPU per minute        user + system time of the process (/proc/<pid>/stat)
#                         over a stretch of running after 2 s of warm-up,
#                         scaled to one minute; also as a share of one core.
#   peak resident memory  VmHWM of /proc/<pid>/status at the end of that run.
#   tick rate             from the run time's QUORVANE_TRACE_TICKS trace (the
#                         monotonic time at the start of every tick): ticks per
#                         second, and the spread of the intervals between ticks.
#   X server CPU          what Xvfb spent over the same stretch (both programs
#                         draw through it), for comparison.
#   the module            start to first frame is from `xscreensaver-command
#                         -activate` to the module's first paint (median of
#                         several activations); its running figures are taken
#                         while the daemon shows it. Also the time from a
#                         SIGTERM to its end (the module started by this
#                         script on the root window, several times).
#
# Usage: scripts/figures.sh [seconds of running, default 60] [start-ups, default 11]
#                           [activations of the daemon, default 5]
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QUORVANE_FIGURES_ON_XVFB:-}" ]; then
  QUORVANE_FIGURES_ON_XVFB=1 exec scripts/with-xserver.sh "$0" "$@"
fi

run_seconds=${1:-60}
startups=${2:-11}
activations=${3:-5}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
for p in Quorvane QuorvaneWindow QuorvaneHack; do
  [ -x "$bin_dir/$p" ] || { echo "no $bin_dir/$p: build first (scripts/build.sh)" >&2; exit 1; }
done
. scripts/measure-lib.sh
. scripts/daemon-lib.sh

work=$(mktemp -d /tmp/quorvane-figures-XXXXXX)
trap 'rm -rf "$work"' EXIT
xvfb_pid=${QUORVANE_XVFB_PID:-}

# Median, minimum and maximum of the numbers read, one a line ("- - -" for none).
median_min_max() {
  sort -n | awk '{ v[NR] = $1 } END {
      if (NR == 0) { print "- - -"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}

# Start-up: the first frame, $startups times.
first_frame_ms() {
  local name=$1 i dir
  for i in $(seq "$startups"); do
    dir="$work/$name-start-$i"
    start_traced "$name" "$dir"
    if wait_for_line "$dir/first-paint" 10; then
      awk -v s="$(cat "$dir/start")" '{ printf "%.1f\n", ($1 - s) / 1000 }' "$dir/first-paint"
    else
      echo "$name painted no frame within 10 s" >&2
    fi
    stop_program "$started_pid"
    sleep 0.2
  done | median_min_max
}

# Running: CPU, memory and ticks over $run_seconds. For "module" the
# daemon is activated and the module it starts is measured.
running_figures() {
  local name=$1
  local dir="$work/$name-run" pid c0 c1 t0 t1 x0=0 x1=0
  if [ "$name" = module ]; then
    mkdir -p "$dir"
    local ticks_before
    ticks_before=$(count_lines "$daemon_dir/home/ticks")
    xscreensaver-command -activate >/dev/null
    pid=$(wait_for_module 10) || { echo "the daemon started no module" >&2; return 1; }
    sleep 2
  else
    start_traced "$name" "$dir"
    pid=$started_pid
    wait_for_line "$dir/first-paint" 10 || { echo "$name painted no frame" >&2; stop_program "$pid"; return 1; }
    sleep 2
  fi
  c0=$(cpu_ticks "$pid"); t0=$(now_seconds)
  [ -n "$xvfb_pid" ] && x0=$(cpu_ticks "$xvfb_pid")
  sleep "$run_seconds"
  c1=$(cpu_ticks "$pid"); t1=$(now_seconds)
  [ -n "$xvfb_pid" ] && x1=$(cpu_ticks "$xvfb_pid")
  local hwm rss
  hwm=$(status_kb "$pid" VmHWM); rss=$(status_kb "$pid" VmRSS)
  if [ "$name" = module ]; then
    xscreensaver-command -deactivate >/dev/null
    wait_for_module 5 gone || echo "the module outlived the deactivation" >&2
    tail -n +$((ticks_before + 1)) "$daemon_dir/home/ticks" >"$dir/ticks"
  else
    stop_program "$pid"
  fi
  # Ticks after the warm-up.
  local ticks
  ticks=$(awk 'NR == 1 { first = $1 } $1 >= first + 2000000 { print }' "$dir/ticks" | awk '
      NR > 1 { d = ($1 - prev) / 1000; print d } { prev = $1 }' | sort -n | awk -v n0=0 '
      { v[NR] = $1; s += $1; ss += $1 * $1 }
      END {
        if (NR < 2) { print "- - - - - - -"; exit }
        mean = s / NR; sd = sqrt(ss / NR - mean * mean); if (sd != sd) sd = 0
        late = 0; for (i = 1; i <= NR; i++) if (v[i] > 1.5 * 1000 / 64) late++
        printf "%.2f %.2f %.2f %.2f %.2f %.3f %.2f %.2f\n", 1000 / mean, v[int(NR * 0.5) + 1], v[int(NR * 0.01) + 1], v[int(NR * 0.99)], v[NR], sd, 100 * late / NR, v[1] }')
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v x0="$x0" -v x1="$x1" -v hz="$clock_ticks_per_second" \
      -v hwm="$hwm" -v rss="$rss" -v ticks="$ticks" 'BEGIN {
    secs = t1 - t0
    cpu = (c1 - c0) / hz; xcpu = (x1 - x0) / hz
    printf "%.3f %.2f %.3f %.1f %.1f %s\n", cpu / secs * 60, 100 * cpu / secs, xcpu / secs * 60, hwm / 1024, rss / 1024, ticks }'
}

# The daemon: from the activation to the module's first frame, $activations times.
activation_ms() {
  local i before t0 pid
  for i in $(seq "$activations"); do
    before=$(count_lines "$daemon_dir/home/first-paint")
    t0=$EPOCHREALTIME
    xscreensaver-command -activate >/dev/null
    for _ in $(seq 1000); do
      [ "$(count_lines "$daemon_dir/home/first-paint")" -gt "$before" ] && break
      sleep 0.01
    done
    tail -n +$((before + 1)) "$daemon_dir/home/first-paint" | head -1 |
      awk -v s="${t0/./}" '{ printf "%.1f\n", ($1 - s) / 1000 }'
    xscreensaver-command -deactivate >/dev/null
    wait_for_module 5 gone || echo "the module outlived the deactivation" >&2
    sleep 0.5
  done | median_min_max
}

# From a SIGTERM to the module's end (it draws on the root window), $startups times.
sigterm_ms() {
  local i dir pid t0 t1 status
  for i in $(seq "$startups"); do
    dir="$work/term-$i"
    mkdir -p "$dir/drive_c"
    QUORVANE_DRIVE_C="$dir/drive_c" QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" \
      "$bin_dir/QuorvaneHack" -root >"$dir/out" 2>&1 &
    pid=$!
    wait_for_line "$dir/first-paint" 10 || echo "the module painted no frame" >&2
    sleep 0.5
    t0=$EPOCHREALTIME
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    t1=$EPOCHREALTIME
    [ "$status" -eq 0 ] || echo "$status" >>"$work/term-statuses"
    echo "$t0 $t1" | awk '{ printf "%.1f\n", ($2 - $1) * 1000 }'
  done | median_min_max
}

echo "Measuring start-up ($startups runs each, $activations activations of the daemon) and $run_seconds s of running on $DISPLAY ..." >&2
read -r qf_med qf_min qf_max < <(first_frame_ms Quorvane)
read -r wf_med wf_min wf_max < <(first_frame_ms QuorvaneWindow)
read -r q_cpu q_pct q_xcpu q_hwm q_rss q_rate q_med q_p1 q_p99 q_max q_sd q_late q_min < <(running_figures Quorvane)
read -r w_cpu w_pct w_xcpu w_hwm w_rss w_rate w_med w_p1 w_p99 w_max w_sd w_late w_min < <(running_figures QuorvaneWindow)
start_daemon
trap 'stop_daemon; rm -rf "$work"' EXIT
read -r mf_med mf_min mf_max < <(activation_ms)
read -r m_cpu m_pct m_xcpu m_hwm m_rss m_rate m_med m_p1 m_p99 m_max m_sd m_late m_min < <(running_figures module)
stop_daemon
trap 'rm -rf "$work"' EXIT
read -r t_med t_min t_max < <(sigterm_ms)
t_bad=$(count_lines "$work/term-statuses")

row() { printf '%-38s %-20s %-20s %-24s %s\n' "$@"; }
screen=$(xdpyinfo | awk '/dimensions:/ { d = $2 } END { print d }')
echo
echo "Whole-process figures: Xvfb $screen x 24 + openbox, $(nproc) CPUs, $startups start-ups, $activations activations, $run_seconds s of running"
row "figure" "Quorvane" "QuorvaneWindow" "quorvane, by the daemon" "target"
row "------" "--------" "--------------" "-----------------------" "------"
row "start to first frame, median" "$qf_med ms" "$wf_med ms" "$mf_med ms" "< 150 ms"
row "  minimum .. maximum" "$qf_min .. $qf_max ms" "$wf_min .. $wf_max ms" "$mf_min .. $mf_max ms" ""
row "CPU per minute of running" "$q_cpu s ($q_pct %)" "$w_cpu s ($w_pct %)" "$m_cpu s ($m_pct %)" "< 0.6 s (1 % of a core)"
row "peak resident memory (VmHWM)" "$q_hwm MB" "$w_hwm MB" "$m_hwm MB" "< 40 MB"
row "resident memory at the end (VmRSS)" "$q_rss MB" "$w_rss MB" "$m_rss MB" ""
row "ticks per second delivered" "$q_rate" "$w_rate" "$m_rate" "64 (1/64 s resolution)"
row "tick interval median" "$q_med ms" "$w_med ms" "$m_med ms" "15.63 ms"
row "  p1 .. p99" "$q_p1 .. $q_p99 ms" "$w_p1 .. $w_p99 ms" "$m_p1 .. $m_p99 ms" ""
row "  minimum .. maximum" "$q_min .. $q_max ms" "$w_min .. $w_max ms" "$m_min .. $m_max ms" ""
row "  standard deviation" "$q_sd ms" "$w_sd ms" "$m_sd ms" ""
row "  intervals over 1.5 periods" "$q_late %" "$w_late %" "$m_late %" ""
row "Xvfb CPU per minute meanwhile" "$q_xcpu s" "$w_xcpu s" "$m_xcpu s" "(for comparison)"
row "SIGTERM to end, median" "" "" "$t_med ms" "< 100 ms"
row "  minimum .. maximum" "" "" "$t_min .. $t_max ms" ""
row "  ends with a status other than 0" "" "" "$t_bad of $startups" "0"
echo "(Quorvane: its 800 x 600 window; QuorvaneWindow: its small window; quorvane: the whole screen.)"
