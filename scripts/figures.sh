#!/usr/bin/env bash
# Prints one table of whole-process figures for Quorvane (run mode, labels
# drawn natively), the same with QUORVANE_RENDERER=qpainter (the QPainter
# path, for comparison), QuorvaneWindow and the bare xcb + XRender reference
# client (bench/XRenderReference.cpp: the saver's scene with no toolkit, drawn
# the cheapest correct way found; its two dearer ways run beside it), on
# a private Xvfb with the openbox window manager. They take turns (A B C D A
# B C D ...), so that a machine whose speed drifts affects them alike; each
# figure is the median of the rounds, with the smallest and largest beside it.
#
#   start to first frame  from the moment the shell starts the program to the
#                         end of its first paint (the QUORVANE_TRACE_FIRST_PAINT
#                         trace, which the reference writes too).
#   CPU per minute        user + system time (/proc/<pid>/stat) over a stretch
#                         of running after 2 s of warm-up, scaled to a minute:
#                         the client, the X server meanwhile, and both.
#   context switches      voluntary and involuntary, summed over all threads
#                         (/proc/<pid>/task/*/status), per tick delivered.
#   peak resident memory  VmHWM of /proc/<pid>/status at the end of that run.
#   tick rate             from the QUORVANE_TRACE_TICKS trace, and the spread
#                         of the intervals between ticks (first round).
#   long lines            Quorvane with seven credit lines of 100,000
#                         characters: its tick rate and CPU; and the module
#                         on the root window without and with --fps.
#   the bare clients      Quorvane's CPU (client, X server, both) against the
#                         reference's three ways of drawing the scene, a
#                         ratio per round.
#   text of any length    Quorvane with 7 lines of 20 characters, 7 lines of
#                         1 MB and 1 line of 64 MB (and 6 of 20 characters):
#                         start to first frame, peak resident memory, and the
#                         tick rate and CPU while its window is resized 50
#                         times a second (xdotool), interleaved rounds. Beside
#                         them, in the same rounds, the floor: what the bytes
#                         cost by themselves (bench/TextFloor.cpp reads the
#                         file into one buffer and sums a byte table over it,
#                         from exec to exit; and cat to /dev/null), and the
#                         short lines' memory plus the text's own size.
#   the module            quorvane (QuorvaneHack) run by the real screen-saver
#                         daemon (xscreensaver, full screen): from
#                         `xscreensaver-command -activate` to the module's
#                         first paint (median of several activations), its
#                         running figures while the daemon shows it, and the
#                         time from a SIGTERM to its end (the module started
#                         by this script on the root window, several times).
#
#   before and after      with QUORVANE_BEFORE_BIN_DIR=<an earlier build's bin>,
#                         that build's Quorvane, QuorvaneWindow and module
#                         (on the root window) take turns with these in the
#                         same rounds, and a table compares their CPU.
#
# Usage: scripts/figures.sh [seconds a run, default 20] [start-ups, default 11] [rounds, default 3]
#                           [activations of the daemon, default 5]
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR.
source "$(dirname "$0")/prelude.sh"
if [ -z "${QUORVANE_FIGURES_ON_XVFB:-}" ]; then
  QUORVANE_FIGURES_ON_XVFB=1 exec scripts/with-xserver.sh "$0" "$@"
fi

run_seconds=${1:-20}
startups=${2:-11}
rounds=${3:-3}
activations=${4:-5}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
reference=quorvane_xrender_reference
programs=(Quorvane QuorvanePainter QuorvaneWindow "$reference")
# The reference's dearer ways of drawing the same scene, run in the rounds only.
variants=(ReferenceSrcFill ReferenceOverFill)
before_dir=${QUORVANE_BEFORE_BIN_DIR:-}
compared=()
[ -z "$before_dir" ] || compared=(Quorvane@before QuorvaneWindow@before QuorvaneHack@before)
for p in Quorvane QuorvaneWindow QuorvaneHack "$reference" quorvane_text_floor; do
  [ -x "$bin_dir/$p" ] || { echo "no $bin_dir/$p: build first (scripts/setup.sh figures && scripts/build.sh -DQUORVANE_FIGURES=ON)" >&2; exit 1; }
done
. scripts/measure-lib.sh
. scripts/daemon-lib.sh

work=$(mktemp -d /tmp/quorvane-figures-XXXXXX)
trap 'rm -rf "$work"' EXIT
xvfb_pid=${QUORVANE_XVFB_PID:-}
[ -n "$xvfb_pid" ] || echo "the X server's process is not known: no X server figures" >&2

# Context switches of every thread of process $1 so far.
context_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '$1 == "voluntary_ctxt_switches:" || $1 == "nonvoluntary_ctxt_switches:" { s += $2 } END { print s + 0 }'
}

# Starts the program a column stands for, as start_traced does.
start_as() {
  case $1 in
  QuorvanePainter) QUORVANE_RENDERER=qpainter start_traced Quorvane "$2" ;;
  QuorvaneHackFps) start_traced QuorvaneHack "$2" -root --fps ;;
  QuorvaneHack) start_traced QuorvaneHack "$2" -root ;;
  *@before) bin_dir=$before_dir start_as "${1%@before}" "$2" ;;
  ReferenceSrcFill) start_traced "$reference" "$2" src-fill ;;
  ReferenceOverFill) start_traced "$reference" "$2" over-fill ;;
  *) start_traced "$1" "$2" ;;
  esac
}

# One start-up of $1: milliseconds to its first frame.
first_frame_ms() {
  local name=$1 dir=$2
  start_as "$name" "$dir"
  if wait_for_line "$dir/first-paint" 10; then
    awk -v s="$(cat "$dir/start")" '{ printf "%.1f\n", ($1 - s) / 1000 }' "$dir/first-paint"
  else
    echo "$name painted no frame within 10 s" >&2
  fi
  stop_program "$started_pid"
  sleep 0.2
}

# One stretch of running of $1 in the folder $2 (its drive c: may be laid
# out already). Prints: client CPU s/min, server CPU s/min, client and
# server context switches per tick, peak memory MB, ticks per second.
running_figures() {
  local name=$1 dir=$2 pid c0 c1 t0 t1 x0=0 x1=0 k0 k1 xk0=0 xk1=0 u0 u1 n
  start_as "$name" "$dir"
  pid=$started_pid
  wait_for_line "$dir/first-paint" 20 || { echo "$name painted no frame" >&2; stop_program "$pid"; return 1; }
  sleep 2
  # The trace's monotonic clock is the boot-time clock of /proc/uptime on a
  # machine that has not been suspended meanwhile.
  u0=$(awk '{ print $1 }' /proc/uptime)
  c0=$(cpu_ticks "$pid"); k0=$(context_switches "$pid"); t0=$(now_seconds)
  if [ -n "$xvfb_pid" ]; then x0=$(cpu_ticks "$xvfb_pid"); xk0=$(context_switches "$xvfb_pid"); fi
  sleep "$run_seconds"
  c1=$(cpu_ticks "$pid"); k1=$(context_switches "$pid"); t1=$(now_seconds)
  if [ -n "$xvfb_pid" ]; then x1=$(cpu_ticks "$xvfb_pid"); xk1=$(context_switches "$xvfb_pid"); fi
  u1=$(awk '{ print $1 }' /proc/uptime)
  local hwm
  hwm=$(status_kb "$pid" VmHWM)
  wait_for_tick_after "$dir/ticks" "$u1" 10 || { echo "$name stopped ticking" >&2; stop_program "$pid"; return 1; }
  stop_program "$pid"
  n=$(ticks_between "$dir/ticks" "$u0" "$u1")
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v x0="$x0" -v x1="$x1" -v hz="$clock_ticks_per_second" \
      -v k0="$k0" -v k1="$k1" -v xk0="$xk0" -v xk1="$xk1" -v n="$n" -v u0="$u0" -v u1="$u1" -v hwm="$hwm" 'BEGIN {
    secs = t1 - t0; ticks = n; if (ticks < 1) ticks = 1
    printf "%.3f %.3f %.2f %.2f %.1f %.1f\n", (c1 - c0) / hz / secs * 60, (x1 - x0) / hz / secs * 60,
      (k1 - k0) / ticks, (xk1 - xk0) / ticks, hwm / 1024, n / (u1 - u0) }'
}

# The intervals between the ticks of a trace, after its first 2 s: median,
# p1, p99, maximum (ms) and the share over 1.5 periods.
tick_spread() {
  awk 'NR == 1 { first = $1 } $1 >= first + 2000000 { print }' "$1" |
    awk 'NR > 1 { print ($1 - prev) / 1000 } { prev = $1 }' | sort -g | awk '
      { v[NR] = $1 } END {
        if (NR < 2) { print "- - - - -"; exit }
        late = 0; for (i = 1; i <= NR; i++) if (v[i] > 1.5 * 1000 / 64) late++
        printf "%.2f %.2f %.2f %.2f %.2f\n", v[int(NR * 0.5) + 1], v[int(NR * 0.01) + 1], v[int(NR * 0.99)], v[NR], 100 * late / NR }'
}

# Median, minimum and maximum of the numbers read, one a line, to a tenth
# ("- - -" for none).
median_min_max() { summarise | awk '{ printf "%.1f %.1f %.1f\n", $1, $2, $3 } END { if (NR == 0) print "- - -" }'; }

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

# The module the daemon starts, over $run_seconds of showing it; prints
# what running_figures prints.
module_figures() {
  local dir="$work/module-run" pid c0 c1 t0 t1 x0=0 x1=0 k0 k1 xk0=0 xk1=0 ticks_before hwm
  mkdir -p "$dir"
  ticks_before=$(count_lines "$daemon_dir/home/ticks")
  xscreensaver-command -activate >/dev/null
  pid=$(wait_for_module 10) || { echo "the daemon started no module" >&2; return 1; }
  sleep 2
  c0=$(cpu_ticks "$pid"); k0=$(context_switches "$pid"); t0=$(now_seconds)
  if [ -n "$xvfb_pid" ]; then x0=$(cpu_ticks "$xvfb_pid"); xk0=$(context_switches "$xvfb_pid"); fi
  sleep "$run_seconds"
  c1=$(cpu_ticks "$pid"); k1=$(context_switches "$pid"); t1=$(now_seconds)
  if [ -n "$xvfb_pid" ]; then x1=$(cpu_ticks "$xvfb_pid"); xk1=$(context_switches "$xvfb_pid"); fi
  hwm=$(status_kb "$pid" VmHWM)
  xscreensaver-command -deactivate >/dev/null
  wait_for_module 5 gone || echo "the module outlived the deactivation" >&2
  tail -n +$((ticks_before + 1)) "$daemon_dir/home/ticks" >"$dir/ticks"
  # The ticks of a stretch as long as the measured one, 2 s after the first.
  local n
  n=$(awk -v run="$run_seconds" 'NR == 1 { first = $1 } $1 >= first + 2000000 && $1 < first + (2 + run) * 1000000 { n++ }
      END { print n + 0 }' "$dir/ticks")
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v x0="$x0" -v x1="$x1" -v hz="$clock_ticks_per_second" \
      -v k0="$k0" -v k1="$k1" -v xk0="$xk0" -v xk1="$xk1" -v n="$n" -v hwm="$hwm" -v run="$run_seconds" 'BEGIN {
    secs = t1 - t0; ticks = n; if (ticks < 1) ticks = 1
    printf "%.3f %.3f %.2f %.2f %.1f %.1f\n", (c1 - c0) / hz / secs * 60, (x1 - x0) / hz / secs * 60,
      (k1 - k0) / ticks, (xk1 - xk0) / ticks, hwm / 1024, n / run }'
}

# A drive c: whose settings hold seven credit lines of 100,000 characters.
long_lines_drive() {
  mkdir -p "$1/drive_c/Windows"
  awk 'BEGIN {
    printf "[Screen Saver.OdrelCredits]\r\n"
    for (i = 0; i < 7; i++) {
      line = "Line " i ":"; while (length(line) < 100000) line = line " credit"
      printf "%s\r\n", substr(line, 1, 100000)
    }
    printf "255\r\n125\r\n80\r\n" }' >"$1/drive_c/Windows/Control.ini"
}

# A settings file of credit lines for the text-length figures: $1 is the
# case (short, 7x1MB, 1x64MB), $2 the file. Short lines are 20 characters.
text_settings() {
  local i
  {
    printf '[Screen Saver.OdrelCredits]\r\n'
    for i in 0 1 2 3 4 5 6; do
      case $1:$i in
      7x1MB:* | 1x64MB:0)
        local bytes=1048576
        [ "$1" = 1x64MB ] && bytes=67108864
        yes 'Credit line of many words, ' | tr -d '\n' | head -c "$bytes" || true
        printf '\r\n' ;;
      *) printf 'Credit line number %d\r\n' "$i" ;;
      esac
    done
    printf '255\r\n125\r\n80\r\n'
  } >"$2"
}

# The floor of the text case $1: milliseconds from exec to exit and peak
# resident MB of the program that reads the file and sums a byte table over
# it, and milliseconds of cat to /dev/null.
text_floor() {
  local file=$work/text-$1.ini t0 t1 t2 out
  t0=$EPOCHREALTIME
  out=$("$bin_dir/quorvane_text_floor" "$file")
  t1=$EPOCHREALTIME
  cat "$file" >/dev/null
  t2=$EPOCHREALTIME
  awk -v t0="${t0/./}" -v t1="${t1/./}" -v t2="${t2/./}" -v kb="${out#* }" 'BEGIN {
    printf "%.1f %.1f %.1f\n", (t1 - t0) / 1000, kb / 1024, (t2 - t1) / 1000 }'
}

# Resizes the visible window of process $1 between 800 x 600 and 780 x 580,
# 50 times a second for $2 seconds (one xdotool run); prints the resizes it
# made a second.
resize_often() {
  local id i args=() t0 t1
  id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1) || true
  [ -n "$id" ] || { echo 0; return; }
  for i in $(seq $(($2 * 25))); do
    args+=(windowsize "$id" 780 580 sleep 0.02 windowsize "$id" 800 600 sleep 0.02)
  done
  t0=$EPOCHREALTIME
  xdotool "${args[@]}" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  awk -v n="$(($2 * 50))" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", n / (b - a) }'
}

# One run of Quorvane on the settings of text case $1 in the folder $2:
# first frame (ms), peak resident memory (MB), ticks a second and client and
# X server CPU (s/min) while resized, and the resizes a second made.
text_figures() {
  local dir=$2 pid u0 u1 c0 c1 x0=0 x1=0 t0 t1 made first hwm n
  mkdir -p "$dir/drive_c/Windows"
  cp "$work/text-$1.ini" "$dir/drive_c/Windows/Control.ini"
  start_traced Quorvane "$dir"
  pid=$started_pid
  wait_for_line "$dir/first-paint" 60 || { echo "Quorvane painted no frame ($1)" >&2; stop_program "$pid"; return 1; }
  first=$(awk -v s="$(cat "$dir/start")" '{ printf "%.1f", ($1 - s) / 1000 }' "$dir/first-paint")
  wait_for_ticks "$dir/ticks" 64 20 || { echo "Quorvane does not tick ($1)" >&2; stop_program "$pid"; return 1; }
  u0=$(awk '{ print $1 }' /proc/uptime); c0=$(cpu_ticks "$pid"); t0=$(now_seconds)
  [ -z "$xvfb_pid" ] || x0=$(cpu_ticks "$xvfb_pid")
  made=$(resize_often "$pid" "$run_seconds")
  u1=$(awk '{ print $1 }' /proc/uptime); c1=$(cpu_ticks "$pid"); t1=$(now_seconds)
  [ -z "$xvfb_pid" ] || x1=$(cpu_ticks "$xvfb_pid")
  hwm=$(status_kb "$pid" VmHWM)
  wait_for_tick_after "$dir/ticks" "$u1" 10 || { echo "Quorvane stopped ticking ($1)" >&2; stop_program "$pid"; return 1; }
  stop_program "$pid"
  n=$(ticks_between "$dir/ticks" "$u0" "$u1")
  awk -v f="$first" -v hwm="$hwm" -v n="$n" -v u0="$u0" -v u1="$u1" -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" \
      -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks_per_second" -v made="$made" 'BEGIN {
    printf "%s %.1f %.1f %.3f %.3f %s\n", f, hwm / 1024, n / (u1 - u0), (c1 - c0) / hz / (t1 - t0) * 60,
      (x1 - x0) / hz / (t1 - t0) * 60, made }'
}

echo "Start-ups: $startups rounds of ${programs[*]}; running: $rounds rounds of $run_seconds s each, on $DISPLAY ..." >&2
for i in $(seq "$startups"); do
  for p in "${programs[@]}"; do first_frame_ms "$p" "$work/$p-start-$i" >>"$work/$p.first"; done
done
for r in $(seq "$rounds"); do
  for p in "${programs[@]}" "${variants[@]}" "${compared[@]}"; do
    running_figures "$p" "$work/$p-run-$r" >>"$work/$p.run"
  done
  long_lines_drive "$work/long-$r"
  running_figures Quorvane "$work/long-$r" >>"$work/long.run"
  for p in QuorvaneHack QuorvaneHackFps; do running_figures "$p" "$work/$p-run-$r" >>"$work/$p.run"; done
done

text_cases=(short 7x1MB 1x64MB)
echo "Text of any length: $rounds rounds of ${text_cases[*]}, $run_seconds s of resizing each ..." >&2
for c in "${text_cases[@]}"; do text_settings "$c" "$work/text-$c.ini"; done
for r in $(seq "$rounds"); do
  for c in "${text_cases[@]}"; do
    text_figures "$c" "$work/text-$c-$r" >>"$work/text-$c.run"
    text_floor "$c" >>"$work/floor-$c.run"
  done
done
for c in "${text_cases[@]}"; do stat -c %s "$work/text-$c.ini" >"$work/text-$c.bytes"; done
rm -f "$work"/text-*.ini

echo "The module under the daemon: $activations activations, $run_seconds s of showing, $startups ends ..." >&2
start_daemon
trap 'stop_daemon; rm -rf "$work"' EXIT
read -r mf_med mf_min mf_max < <(activation_ms)
module_figures >"$work/module.run"
stop_daemon
trap 'rm -rf "$work"' EXIT
read -r t_med t_min t_max < <(sigterm_ms)
t_bad=$(count_lines "$work/term-statuses")

# Column $2 of the run figures of $1, as "median (min .. max)".
col() { awk -v c="$2" '{ print $c }' "$work/$1.run" | spread; }
# Client plus server CPU of each round.
total() { awk '{ printf "%.3f\n", $1 + $2 }' "$work/$1.run"; }
ratio() { paste <(total "$1") <(total "$reference") | awk '{ printf "%.2f\n", $1 / $2 }' | spread; }

row() { printf '%-34s %-24s %-24s %-24s %s\n' "$@"; }
echo
echo "Whole-process figures: Xvfb ${QUORVANE_XVFB_SCREEN:-1024x768x24} + openbox, $(nproc) CPUs," \
  "$startups start-ups, $rounds interleaved rounds of $run_seconds s; median (min .. max)"
row "figure" "Quorvane" "Quorvane, QPainter path" "QuorvaneWindow" "bare xcb + XRender client"
row "------" "--------" "-----------------------" "--------------" "-------------------------"
first() { spread <"$work/$1.first"; }
row "start to first frame (ms)" "$(first Quorvane)" "$(first QuorvanePainter)" "$(first QuorvaneWindow)" \
  "$(first "$reference")"
cols() { row "$1" "$(col Quorvane "$2")" "$(col QuorvanePainter "$2")" "$(col QuorvaneWindow "$2")" "$(col "$reference" "$2")"; }
cols "CPU s/min, client" 1
cols "CPU s/min, X server" 2
row "CPU s/min, both" "$(total Quorvane | spread)" "$(total QuorvanePainter | spread)" \
  "$(total QuorvaneWindow | spread)" "$(total "$reference" | spread)"
row "  both / the reference's, a round" "$(ratio Quorvane)" "$(ratio QuorvanePainter)" "$(ratio QuorvaneWindow)" "1"
cols "context switches a tick, client" 3
cols "context switches a tick, X server" 4
cols "peak resident memory (MB)" 5
cols "ticks per second" 6
for p in "${programs[@]}"; do tick_spread "$work/$p-run-1/ticks" >"$work/$p.ticks"; done
tick() { awk -v f="$2" '{ print $f }' "$work/$1.ticks"; }
ticks() { row "$1" "$(tick Quorvane "$2")" "$(tick QuorvanePainter "$2")" "$(tick QuorvaneWindow "$2")" "$(tick "$reference" "$2")"; }
ticks "tick interval median (ms)" 1
ticks "  p1 (ms)" 2
ticks "  p99 (ms)" 3
ticks "  maximum (ms)" 4
ticks "  intervals over 1.5 periods (%)" 5
echo
echo "Quorvane with seven credit lines of 100,000 characters:"
row "ticks per second" "$(col long 6)"
row "CPU s/min, client / X server" "$(col long 1) / $(col long 2)"
row "peak resident memory (MB)" "$(col long 5)"
row "module -root, CPU s/min, both" "$(total QuorvaneHack | spread) without --fps, $(total QuorvaneHackFps | spread) with it"

echo
echo "Quorvane against the bare xcb + XRender clients of its scene (CPU s/min; ratios a round, median (min .. max)):"
row "" "client" "X server" "both" "Quorvane / it: both; client"
clientratio() { paste <(col1 Quorvane) <(col1 "$1") | awk '{ printf "%.2f\n", $1 / $2 }' | spread; }
col1() { awk '{ print $1 }' "$work/$1.run"; }
bothratio() { paste <(total Quorvane) <(total "$1") | awk '{ printf "%.2f\n", $1 / $2 }' | spread; }
for p in Quorvane "$reference" "${variants[@]}"; do
  case $p in
  "$reference") label="ref: SRC, taller mask (cheapest)" ;;
  ReferenceSrcFill) label="ref: SRC + 1x1 fill a line" ;;
  ReferenceOverFill) label="ref: fill + 1x1 fill + OVER" ;;
  *) label=$p ;;
  esac
  if [ "$p" = Quorvane ]; then r="-"; else r="$(bothratio "$p"); $(clientratio "$p")"; fi
  row "$label" "$(col "$p" 1)" "$(col "$p" 2)" "$(total "$p" | spread)" "$r"
done

if [ -n "$before_dir" ]; then
  echo
  echo "Before ($before_dir) and after, in the same rounds; CPU s/min, medians: client / X server / both:"
  row "" "before" "after" "after / before, both" "ticks a second, before / after"
  m3() { echo "$(med1 "$1" 1) / $(med1 "$1" 2) / $(total "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"; }
  med1() { awk -v c="$2" '{ print $c }' "$work/$1.run" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  for p in Quorvane QuorvaneWindow QuorvaneHack; do
    row "$p" "$(m3 "$p@before")" "$(m3 "$p")" \
      "$(paste <(total "$p") <(total "$p@before") | awk '{ printf "%.2f\n", $1 / $2 }' | spread)" \
      "$(med1 "$p@before" 6) / $(med1 "$p" 6)"
  done
fi

echo
echo "Quorvane with credit lines of any length, its window resized $(col text-short 6 | cut -d' ' -f1) times a second (median):"
row "" "7 x 20 characters" "7 x 1 MB" "1 x 64 MB + 6 x 20"
trow() { row "$1" "$(col text-short "$2")" "$(col text-7x1MB "$2")" "$(col text-1x64MB "$2")"; }
trow "start to first frame (ms)" 1
trow "peak resident memory (MB)" 2
trow "ticks per second, resized" 3
trow "CPU s/min client, resized" 4
trow "CPU s/min X server, resized" 5
med() { awk -v c="$2" '{ print $c }' "$work/$1.run" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
vs() { awk -v a="$(med "$1" "$2")" -v b="$(med text-short "$2")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row "  ÷ the short lines': frame, memory, ticks" "1 / 1 / 1" "$(vs text-7x1MB 1) / $(vs text-7x1MB 2) / $(vs text-7x1MB 3)" \
  "$(vs text-1x64MB 1) / $(vs text-1x64MB 2) / $(vs text-1x64MB 3)"
frow() { row "$1" "$(col floor-short "$2")" "$(col floor-7x1MB "$2")" "$(col floor-1x64MB "$2")"; }
frow "floor: read + sum a table (ms)" 1
frow "floor: peak resident memory (MB)" 2
frow "floor: cat to /dev/null (ms)" 3
# Column $2 of each round of $1 less that of the same round of $3.
above() { paste <(awk -v c="$2" '{ print $c }' "$work/$1.run") <(awk -v c="$2" '{ print $c }' "$work/$3.run") |
  awk '{ printf "%.1f\n", $1 - $2 }' | spread; }
row "frame above the short lines' (ms)" "0" "$(above text-7x1MB 1 text-short)" "$(above text-1x64MB 1 text-short)"
row "  floor above its short file (ms)" "0" "$(above floor-7x1MB 1 floor-short)" "$(above floor-1x64MB 1 floor-short)"
text_mb() { awk -v a="$(cat "$work/text-$1.bytes")" -v b="$(cat "$work/text-short.bytes")" 'BEGIN { printf "%.1f", (a - b) / 1048576 }'; }
plus() { awk -v a="$(med text-short 2)" -v b="$(text_mb "$1")" 'BEGIN { printf "%.1f", a + b }'; }
row "short lines' MB + the text's" "$(med text-short 2)" "$(plus 7x1MB)" "$(plus 1x64MB)"

echo
echo "The module quorvane run by the screen-saver daemon (the whole screen), $activations activations:"
row "activation to first frame (ms)" "$mf_med ($mf_min .. $mf_max)"
row "CPU s/min, client / X server" "$(col module 1) / $(col module 2)"
row "context switches a tick, client / X" "$(col module 3) / $(col module 4)"
row "peak resident memory (MB)" "$(col module 5)"
row "ticks per second" "$(col module 6)"
row "SIGTERM to end (ms)" "$t_med ($t_min .. $t_max)"
row "  ends with a status other than 0" "$t_bad of $startups"
