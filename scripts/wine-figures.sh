#!/usr/bin/env bash
# Whole-process figures of the Windows saver under Wine, against the bare
# Win32 GDI client that draws the same scene (bench/Win32GdiReference.cpp;
# once more ticking on Windows' own 1 ms timer, for the rate that gives),
# in one run on a private Xvfb with openbox and one Wine prefix of a
# temporary folder, after scripts/wine-reference-check.sh has shown the
# two side by side at three moments. The two take turns (A B A B ...); each figure is the
# median of the rounds, with the smallest and largest beside it.
#
#   tick rate        ticks a second over the run's stretch (the
#                    QUORVANE_TRACE_TICKS trace, which the client writes too)
#   first frame      from the moment the shell starts `wine` to the end of the
#                    first paint (QUORVANE_TRACE_FIRST_PAINT), in ms
#   CPU a minute     CPU seconds of the program, of wineserver and of the X
#                    server over the stretch (the scheduler's own account),
#                    scaled to a minute, and the saver's over the bare
#                    client's, a ratio a round
#   peak memory      the program's peak resident memory (VmHWM)
#
# Usage: scripts/wine-figures.sh [seconds a run, default 30] [rounds, default 3] [start-ups, default 5]
# Uses build-windows/bin (or $QUORVANE_WINDOWS_BIN_DIR).
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
if [ -z "${QUORVANE_FIGURES_ON_XVFB:-}" ]; then
  QUORVANE_FIGURES_ON_XVFB=1 exec "$with_xserver" "$0" "$@"
fi
run_seconds=${1:-30}
rounds=${2:-3}
startups=${3:-5}
warm_up=2
bin_dir=${QUORVANE_WINDOWS_BIN_DIR:-$PWD/build-windows/bin}
reference_dir=${QUORVANE_WINDOWS_TEST_PROGRAM_DIR:-$bin_dir/../test-programs}
for p in "$bin_dir/Quorvane.scr" "$reference_dir/quorvane_gdi_reference.exe"; do
  [ -f "$p" ] || { echo "no $p: build first (scripts/build-windows.sh)" >&2; exit 1; }
done

# First, that the bare client draws the saver's pixels.
QUORVANE_WINDOWS_BIN_DIR=$bin_dir QUORVANE_WINDOWS_TEST_PROGRAM_DIR=$reference_dir scripts/wine-reference-check.sh
echo

temporary_wine_prefix wine-figures
mkdir -p "$WINEPREFIX"
wineserver -p >"$work/wineserver.log" 2>&1
wineboot -i >"$work/wineboot.log" 2>&1
# This prefix's server (other prefixes may have theirs running).
wineserver_pid=""
for pid in $(pgrep -f wineserver || true); do
  grep -qz "^WINEPREFIX=$WINEPREFIX\$" "/proc/$pid/environ" 2>/dev/null && wineserver_pid=$pid
done
[ -n "$wineserver_pid" ] || echo "this prefix's wineserver was not found: no wineserver figures" >&2
xvfb_pid=${QUORVANE_XVFB_PID:-}

# Starts $1 (a program in $bin_dir) under Wine with the traces written into
# the folder $2; the wall-clock start (microseconds) goes to $2/start. Sets
# $started_pid.
start_under_wine() {
  local file=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" QUORVANE_TRACE_TICKS="$dir/ticks" \
    bash -c 't=$EPOCHREALTIME; echo "${t/./}" > "$1"; shift; exec wine "$@"' _ "$dir/start" "$(program_path "$file")" "$@" \
    >"$dir/output" 2>&1 &
  started_pid=$!
}

# The client on Windows' own timer is a column of its own: a copy by another name.
cp "$reference_dir/quorvane_gdi_reference.exe" "$work/settimer.exe"
# With QUORVANE_BEFORE_WINDOWS_BIN_DIR=<an earlier build's bin>, that
# build's saver takes its turns in the same rounds, as before.scr.
before_dir=${QUORVANE_BEFORE_WINDOWS_BIN_DIR:-}
[ -z "$before_dir" ] || cp "$before_dir/Quorvane.scr" "$work/before.scr"
program_path() {
  case $1 in
    settimer.exe | before.scr) echo "$work/$1" ;;
    quorvane_gdi_reference.exe) echo "$reference_dir/$1" ;;
    *) echo "$bin_dir/$1" ;;
  esac
}
args_of() { case $1 in Quorvane.scr | before.scr) echo /s ;; settimer.exe) echo settimer ;; *) echo ;; esac; }

programs=(Quorvane.scr quorvane_gdi_reference.exe settimer.exe)
[ -z "$before_dir" ] || programs+=(before.scr)
for round in $(seq "$rounds"); do
  for p in "${programs[@]}"; do
    dir=$work/run-$p-$round
    # shellcheck disable=SC2046
    start_under_wine "$p" "$dir" $(args_of "$p")
    pid=$started_pid
    wait_for_line "$dir/first-paint" 60 || { echo "$p painted nothing" >&2; stop_program "$pid"; continue; }
    # Warm-up: two seconds of ticks.
    wait_for_ticks "$dir/ticks" 128 60 || { echo "$p does not tick" >&2; stop_program "$pid"; continue; }
    u0=$(uptime_seconds)
    c0=$(cpu_ns "$pid"); w0=$(cpu_ns ${wineserver_pid:+"$wineserver_pid"}); x0=$(cpu_ns ${xvfb_pid:+"$xvfb_pid"})
    run_stretch "$dir/ticks" "$run_seconds" || echo "$p stopped ticking" >&2
    c1=$(cpu_ns "$pid"); w1=$(cpu_ns ${wineserver_pid:+"$wineserver_pid"}); x1=$(cpu_ns ${xvfb_pid:+"$xvfb_pid"})
    u1=$(uptime_seconds)
    hwm=$(status_kb "$pid" VmHWM)
    wait_for_tick_after "$dir/ticks" "$u1" 10 || true
    stop_program "$pid"
    n=$(ticks_between "$dir/ticks" "$u0" "$u1")
    awk -v a="$u0" -v b="$u1" -v n="$n" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v m="$hwm" \
      'BEGIN { s = b - a; printf "%.2f %.3f %.3f %.3f %.3f %.1f\n", n / s, 60 * c / 1e9 / s, 60 * w / 1e9 / s,
               60 * x / 1e9 / s, 60 * (c + w + x) / 1e9 / s, m / 1024 }' >"$dir/running"
  done
done
for p in Quorvane.scr quorvane_gdi_reference.exe; do
  for i in $(seq "$startups"); do
    dir=$work/start-$p-$i
    # shellcheck disable=SC2046
    start_under_wine "$p" "$dir" $(args_of "$p")
    pid=$started_pid
    if wait_for_line "$dir/first-paint" 60; then
      awk '{ print $1 }' "$dir/first-paint" | head -1 >"$dir/painted"
      echo $(( ( $(cat "$dir/painted") - $(cat "$dir/start") ) / 1000 )) >"$dir/ms"
    fi
    stop_program "$pid"
  done
done

column() { cat "$work"/run-"$1"-*/running 2>/dev/null | awk -v f="$2" '{ print $f }' | spread; }
printf '%-32s %-34s %-34s\n' "" "Quorvane.scr /s" "bare GDI client"
printf '%-32s %-34s %-34s\n' "ticks a second" "$(column Quorvane.scr 1)" "$(column quorvane_gdi_reference.exe 1)"
printf '%-32s %-34s\n' "  Windows' timer at 1 ms" "$(column settimer.exe 1) (the bare client on SetTimer)"
printf '%-32s %-34s %-34s\n' "first frame, ms (median of $startups)" \
  "$(cat "$work"/start-Quorvane.scr-*/ms 2>/dev/null | spread)" \
  "$(cat "$work"/start-quorvane_gdi_reference.exe-*/ms 2>/dev/null | spread)"
printf '%-32s %-34s %-34s\n' "CPU s/min, the program" "$(column Quorvane.scr 2)" "$(column quorvane_gdi_reference.exe 2)"
printf '%-32s %-34s %-34s\n' "CPU s/min, wineserver" "$(column Quorvane.scr 3)" "$(column quorvane_gdi_reference.exe 3)"
printf '%-32s %-34s %-34s\n' "CPU s/min, Xvfb" "$(column Quorvane.scr 4)" "$(column quorvane_gdi_reference.exe 4)"
printf '%-32s %-34s %-34s\n' "CPU s/min, all three" "$(column Quorvane.scr 5)" "$(column quorvane_gdi_reference.exe 5)"
printf '%-32s %-34s %-34s\n' "peak memory, MB" "$(column Quorvane.scr 6)" "$(column quorvane_gdi_reference.exe 6)"
# The ratios a round: the saver's figure over the bare client's of the same round.
ratio() {
  local saver=${2:-Quorvane.scr}
  for round in $(seq "$rounds"); do
    paste "$work/run-$saver-$round/running" "$work/run-quorvane_gdi_reference.exe-$round/running" 2>/dev/null |
      awk -v f="$1" '{ if ($(f + 6) > 0) printf "%.2f\n", $f / $(f + 6) }'
  done | spread
}
printf '%-32s %s\n' "saver / bare client, program" "$(ratio 2)"
printf '%-32s %s\n' "saver / bare client, all three" "$(ratio 5)"
if [ -n "$before_dir" ]; then
  echo "Before ($before_dir), same rounds:"
  printf '%-32s %s\n' "ticks a second" "$(column before.scr 1)"
  printf '%-32s %s\n' "CPU s/min, the program" "$(column before.scr 2)"
  printf '%-32s %s\n' "CPU s/min, all three" "$(column before.scr 5)"
  printf '%-32s %s\n' "peak memory, MB" "$(column before.scr 6)"
  printf '%-32s %s\n' "before / bare client, program" "$(ratio 2 before.scr)"
  printf '%-32s %s\n' "before / bare client, all three" "$(ratio 5 before.scr)"
fi
echo "($rounds rounds of ${run_seconds} s after ${warm_up} s of warm-up, Wine $(wine --version 2>/dev/null))"
