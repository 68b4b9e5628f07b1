#!/usr/bin/env bash
# Whole-process figures of the Windows saver under Wine, against the bare
# Win32 GDI client that draws the same scene (bench/Win32GdiReference.cpp;
# once more ticking on Windows' own 1 ms timer, for the rate that gives),
# in one run on a private Xvfb with openbox and one Wine prefix of a
# temporary folder. The two take turns (A B A B ...); each figure is the
# median of the rounds, with the smallest and largest beside it.
#
#   tick rate        ticks a second over the run's stretch (the
#                    QUORVANE_TRACE_TICKS trace, which the client writes too)
#   first frame      from the moment the shell starts `wine` to the end of the
#                    first paint (QUORVANE_TRACE_FIRST_PAINT), in ms
#   CPU a minute     user + system seconds of the program, of wineserver and
#                    of the X server over the stretch, scaled to a minute
#
# Usage: scripts/wine-figures.sh [seconds a run, default 30] [rounds, default 3] [start-ups, default 5]
# Uses build-windows/bin (or $QUORVANE_WINDOWS_BIN_DIR).
source "$(dirname "$0")/prelude.sh"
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

work=$(mktemp -d /tmp/quorvane-wine-figures-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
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
clock_ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Median, minimum and maximum of the numbers on standard input.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
      if (NR == 0) { print "-"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      if (NR == 1) printf "%s", m; else printf "%s (%s .. %s)", m, v[1], v[NR] }'
}

# Starts $1 (a program of program_path) with the traces written into the folder
# $2; the wall-clock start (microseconds) goes to $2/start. Sets $started_pid.
start_traced() {
  local file=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" QUORVANE_TRACE_TICKS="$dir/ticks" \
    bash -c 't=$EPOCHREALTIME; echo "${t/./}" > "$1"; shift; exec wine "$@"' _ "$dir/start" "$(program_path "$file")" "$@" \
    >"$dir/output" 2>&1 &
  started_pid=$!
}

stop_program() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

wait_for_line() {
  local file=$1 limit=$2 waited=0
  while [ ! -s "$file" ]; do
    sleep 0.02
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 50)) ] && return 1
  done
  return 0
}

# The client on Windows' own timer is a column of its own: a copy by another name.
cp "$reference_dir/quorvane_gdi_reference.exe" "$work/settimer.exe"
program_path() {
  case $1 in
    settimer.exe) echo "$work/settimer.exe" ;;
    quorvane_gdi_reference.exe) echo "$reference_dir/$1" ;;
    *) echo "$bin_dir/$1" ;;
  esac
}
args_of() { case $1 in Quorvane.scr) echo /s ;; settimer.exe) echo settimer ;; *) echo ;; esac; }

programs=(Quorvane.scr quorvane_gdi_reference.exe settimer.exe)
for round in $(seq "$rounds"); do
  for p in "${programs[@]}"; do
    dir=$work/run-$p-$round
    # shellcheck disable=SC2046
    start_traced "$p" "$dir" $(args_of "$p")
    pid=$started_pid
    wait_for_line "$dir/first-paint" 60 || { echo "$p painted nothing" >&2; stop_program "$pid"; continue; }
    sleep "$warm_up"
    c0=$(cpu_ticks "$pid"); w0=$(cpu_ticks "${wineserver_pid:-0}"); x0=$(cpu_ticks "${xvfb_pid:-0}")
    t0=$(wc -l <"$dir/ticks" 2>/dev/null || echo 0)
    s0=$EPOCHREALTIME
    sleep "$run_seconds"
    c1=$(cpu_ticks "$pid"); w1=$(cpu_ticks "${wineserver_pid:-0}"); x1=$(cpu_ticks "${xvfb_pid:-0}")
    s1=$EPOCHREALTIME
    stop_program "$pid"
    t1=$(wc -l <"$dir/ticks")
    awk -v a="$s0" -v b="$s1" -v n=$((t1 - t0)) -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v hz="$clock_ticks" \
      'BEGIN { s = b - a; printf "%.2f %.3f %.3f %.3f %.3f\n", n / s, 60 * c / hz / s, 60 * w / hz / s, 60 * x / hz / s,
               60 * (c + w + x) / hz / s }' >"$dir/running"
  done
done
for p in Quorvane.scr quorvane_gdi_reference.exe; do
  for i in $(seq "$startups"); do
    dir=$work/start-$p-$i
    # shellcheck disable=SC2046
    start_traced "$p" "$dir" $(args_of "$p")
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
saver=$(cat "$work"/run-Quorvane.scr-*/running | awk '{ print $5 }' | spread | awk '{ print $1 }')
ref=$(cat "$work"/run-quorvane_gdi_reference.exe-*/running | awk '{ print $5 }' | spread | awk '{ print $1 }')
awk -v s="$saver" -v r="$ref" 'BEGIN { if (r > 0) printf "CPU of all three, saver / bare client: %.2f\n", s / r }'
echo "($rounds rounds of ${run_seconds} s after ${warm_up} s of warm-up, Wine $(wine --version 2>/dev/null))"
