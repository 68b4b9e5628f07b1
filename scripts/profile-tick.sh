#!/usr/bin/env bash
# Where the client's time of a tick goes: runs a program (Quorvane in run
# mode by default) on a private Xvfb with openbox under `perf record -g`
# for a stretch of running, then prints the top entries of its own time and
# the time of a tick split by part: the event loop, timers, the run time's
# dispatch, the roll's arithmetic, label bookkeeping, the renderer and xcb.
#
# Usage: scripts/profile-tick.sh [seconds, default 60] [program, default Quorvane]
#        [folder to keep perf.data and the reports in]
# The program is taken from build/bin, or from $QUORVANE_BIN_DIR. Needs perf
# (linux-perf) and a kernel that lets users profile their own processes
# (kernel.perf_event_paranoid at most 2: only user space is sampled then;
# the system time is given from /proc beside it).
source "$(dirname "$0")/prelude.sh"
if [ -z "${QUORVANE_PROFILE_ON_XVFB:-}" ]; then
  QUORVANE_PROFILE_ON_XVFB=1 exec scripts/with-xserver.sh "$0" "$@"
fi
seconds=${1:-60}
program=${2:-Quorvane}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
keep=${3:-}
[ -x "$bin_dir/$program" ] || { echo "no $bin_dir/$program: build first" >&2; exit 1; }
command -v perf >/dev/null || { echo "perf is missing (apt-get install linux-perf)" >&2; exit 1; }
. scripts/measure-lib.sh

work=$(mktemp -d /tmp/quorvane-profile-XXXXXX)
trap '[ -n "${QUORVANE_PROFILE_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
start_traced "$program" "$work/run"
pid=$started_pid
wait_for_line "$work/run/first-paint" 20 || { echo "$program painted no frame" >&2; exit 1; }
# Warm-up: two seconds of frames drawn before the profile starts.
wait_for_ticks "$work/run/ticks" 128 20 || { echo "$program does not tick" >&2; exit 1; }
# The user CPU time of the whole run, and the ticks of the same stretch,
# give a tick's microseconds; the samples (some of which perf may lose on a
# busy machine) give their shares.
user0=$(awk '{ sub(/^.*\) /, ""); print $12 }' "/proc/$pid/stat")
u0=$(uptime_seconds)
# The user-space stacks, unwound with DWARF (the Qt and C libraries keep no
# frame pointers), time-stamped on the ticks trace's clock (CLOCK_MONOTONIC),
# so that the ticks are counted over the stretch the samples cover rather
# than over perf's whole run, its start and its writing out included.
perf record -q -e cpu-clock:u -F 20000 --call-graph dwarf,16384 -k CLOCK_MONOTONIC -p "$pid" -o "$work/perf.data" \
  -- sleep "$seconds" >/dev/null 2>"$work/perf.err" || { cat "$work/perf.err" >&2; exit 1; }
read -r utime stime < <(awk '{ sub(/^.*\) /, ""); print $12, $13 }' "/proc/$pid/stat")
u1=$(uptime_seconds)
# The first and the last sample, in seconds of CLOCK_MONOTONIC.
read -r s0 s1 < <(perf script -i "$work/perf.data" -F time 2>/dev/null |
  awk '{ t = $1; sub(/:$/, "", t) } NR == 1 { a = t } { b = t } END { print a, b }')
wait_for_tick_after "$work/run/ticks" "$s1" 10 || { echo "$program stopped ticking" >&2; exit 1; }
stop_program "$pid"
ticks=$(ticks_between "$work/run/ticks" "$s0" "$s1")
user_us=$(awk -v a="$user0" -v b="$utime" -v hz="$clock_ticks_per_second" -v n="$(ticks_between "$work/run/ticks" "$u0" "$u1")" \
  'BEGIN { printf "%.1f", n ? (b - a) / hz * 1e6 / n : 0 }')
stretch=$(awk -v a="$s0" -v b="$s1" 'BEGIN { printf "%.3f", b - a }')

perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio -q --percent-limit 1.5 -g none \
  2>/dev/null >"$work/top.txt"
# Each sample's stack, innermost frame first, one line per frame.
perf script -i "$work/perf.data" -F ip,sym,dso 2>/dev/null >"$work/stacks.txt"

samples=$(grep -c . <(perf script -i "$work/perf.data" -F time 2>/dev/null))
echo "$program, $stretch s of samples: $ticks ticks ($(awk -v n="$ticks" -v s="$stretch" 'BEGIN { printf "%.1f", n / s }') a second);" \
  "user CPU $user_us us a tick ($((utime - user0)) clock ticks over perf's run); $samples samples" \
  "(the program's whole run: user $utime, system $stime clock ticks)"
echo
echo "Top entries of the client's own (user-space) time, % of its samples:"
sed 's/^ *//' "$work/top.txt" | head -25
echo
echo "A tick's user time by part (its share of the samples; the part of the innermost frame that is ours or names it):"
# A sample is counted to the first frame, from the innermost outwards, that
# falls in a part; the system calls below the last user frame are not sampled.
awk -v user_us="$user_us" '
  function part(sym, dso) {
    if (sym ~ /CreditRoll|StepRoll|RestartRoll|Timer1_Timer/) return "the roll'\''s arithmetic"
    if (sym ~ /XRenderLabels|LabelMask|keyOf/) return "the renderer (XRenderLabels)"
    if (sym ~ /platform::Label|LabelPrivate|paintArea|repaintChange|FormWidget::Invalidate|UpdateArea|WidgetOf/) return "label bookkeeping"
    if (sym ~ /DrawChangedForms|DrawPending|drawNatively|FormWidget/) return "the form'\''s drawing"
    if (sym ~ /platform::Deliver|Timer::Fire|TickReady|RunTimeApplication|InHandler|trace::/) return "the run time'\''s dispatch"
    if (sym ~ /platform::Timer|reschedule|QTimer|QTimerInfo|QElapsedTimer|QDeadlineTimer|clock_gettime/) return "timers"
    if (dso ~ /libxcb/ || sym ~ /^xcb_/) return "xcb"
    if (dso ~ /libglib|libgthread/ || sym ~ /EventDispatcher|QCoreApplication|QEventLoop|processEvents|notify|QObject::event|postEvent|QThread|QXcbEventQueue|QXcbConnection/) return "event loop"
    return ""
  }
  function count() {
    if (!n) return
    p = "other (nothing of the above on the stack)"
    for (i = 1; i <= n; i++) { q = part(s[i], d[i]); if (q != "") { p = q; break } }
    c[p]++; total++; n = 0
  }
  /^[[:space:]]*$/ { count(); next }
  {
    line = $0; sub(/^[[:space:]]*[0-9a-f]+ /, "", line)
    dso = line; sub(/^.* \(/, "", dso); sub(/\)$/, "", dso)
    sub(/ \([^(]*\)$/, "", line); s[++n] = line; d[n] = dso
  }
  END {
    count()
    for (p in c) printf "%8.1f us a tick  %5.1f %%  %s\n", user_us * c[p] / total, 100 * c[p] / total, p
  }' "$work/stacks.txt" | sort -rn
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work/perf.data" "$work/top.txt" "$keep/"
fi
