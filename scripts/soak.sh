#!/usr/bin/env bash
# A long run of both programs side by side on a private Xvfb server with the
# openbox window manager, sampling each one's resident memory (VmRSS, VmHWM
# of /proc/<pid>/status), CPU time (/proc/<pid>/stat) and delivered ticks
# (the run time's QUORVANE_TRACE_TICKS trace) every few seconds, then
# reporting how memory and tick rate drifted over the run.
#
# Usage: scripts/soak.sh [minutes, default 30]
# Environment: QUORVANE_BIN_DIR (default build/bin), QUORVANE_SOAK_INTERVAL
# (seconds between samples, default 10), QUORVANE_SOAK_KEEP (a folder to keep
# the samples in, as CSV).
source "$(dirname "$0")/prelude.sh"
if [ -z "${QUORVANE_SOAK_ON_XVFB:-}" ]; then
  QUORVANE_SOAK_ON_XVFB=1 exec scripts/with-xserver.sh "$0" "$@"
fi

minutes=${1:-30}
interval=${QUORVANE_SOAK_INTERVAL:-10}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
for p in Quorvane QuorvaneWindow; do
  [ -x "$bin_dir/$p" ] || { echo "no $bin_dir/$p: build first (scripts/build.sh)" >&2; exit 1; }
done
. scripts/measure-lib.sh
total=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')

work=$(mktemp -d /tmp/quorvane-soak-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do stop_program "$pid"; done
  if [ -n "${QUORVANE_SOAK_KEEP:-}" ]; then
    mkdir -p "$QUORVANE_SOAK_KEEP"
    cp "$work"/*.csv "$QUORVANE_SOAK_KEEP/" 2>/dev/null || true
    for name in "${names[@]}"; do cp "$work/$name/ticks" "$QUORVANE_SOAK_KEEP/$name.ticks" 2>/dev/null || true; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

names=(Quorvane QuorvaneWindow)
for name in "${names[@]}"; do
  start_traced "$name" "$work/$name"
  pids+=("$started_pid")
  echo "seconds,rss_kb,hwm_kb,cpu_ticks" > "$work/$name.csv"
done
for name in "${names[@]}"; do
  wait_for_line "$work/$name/first-paint" 10 || { echo "$name painted no frame" >&2; exit 1; }
done

echo "Soaking both programs for $minutes min on $DISPLAY, a sample every $interval s ..." >&2
t0=$(now_seconds)
while :; do
  now=$(now_seconds)
  elapsed=$(awk -v a="$t0" -v b="$now" 'BEGIN { printf "%.2f", b - a }')
  for i in "${!names[@]}"; do
    name=${names[$i]} pid=${pids[$i]}
    [ -d "/proc/$pid" ] || { echo "$name has ended" >&2; exit 1; }
    echo "$elapsed,$(status_kb "$pid" VmRSS),$(status_kb "$pid" VmHWM),$(cpu_ticks "$pid")" >> "$work/$name.csv"
  done
  awk -v e="$elapsed" -v t="$total" 'BEGIN { exit !(e >= t) }' && break
  sleep "$interval"
done

# Drift, from the samples after the first minute (start-up is over by then;
# a shorter run uses its second half). The tick rate comes from the tick
# times themselves, counted in stretches of a minute (a tenth of the run
# when it is shorter than ten minutes).
report() {
  local name=$1
  awk -v total="$total" '
    NR == 1 { first = $1 }
    { t[NR] = $1 }
    END {
      warm = (total >= 120) ? 60 : total / 2
      bucket = (total >= 600) ? 60 : total / 10
      from = first + warm * 1e6
      last = t[NR]
      k = int((last - from) / (bucket * 1e6))  # whole stretches only
      for (i = 1; i <= NR; i++) {
        if (t[i] < from) continue
        b = int((t[i] - from) / (bucket * 1e6)); if (b < k) c[b]++
      }
      tenth = int(k / 10); if (tenth < 1) tenth = 1
      a = z = 0; for (i = 0; i < tenth; i++) { a += c[i]; z += c[k - tenth + i] }
      lo = hi = c[0]; for (i = 0; i < k; i++) { if (c[i] < lo) lo = c[i]; if (c[i] > hi) hi = c[i] }
      printf "%.2f / %.2f|%.2f .. %.2f\n", a / tenth / bucket, z / tenth / bucket, lo / bucket, hi / bucket
    }' "$work/$name/ticks" > "$work/$name.rates"
  awk -F, -v hz="$clock_ticks_per_second" -v name="$name" -v total="$total" -v rates="$(cat "$work/$name.rates")" '
    NR == 1 { next }
    { n++; s[n] = $1; rss[n] = $2; hwm[n] = $3; cpu[n] = $4 }
    END {
      from = 1; warm = (total >= 120) ? 60 : total / 2
      while (from < n && s[from] < warm) from++
      # Least-squares slope of resident memory against time.
      m = 0; sx = sy = sxx = sxy = 0
      for (i = from; i <= n; i++) { m++; sx += s[i]; sy += rss[i]; sxx += s[i] * s[i]; sxy += s[i] * rss[i] }
      slope = (m > 1 && m * sxx - sx * sx != 0) ? (m * sxy - sx * sy) / (m * sxx - sx * sx) : 0
      span = s[n] - s[from]
      cpu_pct = 100 * (cpu[n] - cpu[from]) / hz / span
      printf "%s|%.1f min|%d .. %d kB|%+d kB (%+.1f kB/h)|%.1f MB|%s|%.2f %%\n",
        name, s[n] / 60, rss[from], rss[n], rss[n] - rss[from], slope * 3600, hwm[n] / 1024, rates, cpu_pct
    }' "$work/$name.csv"
}

{
  echo "program|run|resident memory first .. last|drift (trend)|peak (VmHWM)|ticks/s first / last tenth|ticks/s min .. max|CPU"
  for name in "${names[@]}"; do report "$name"; done
} | awk -F'|' '{ printf "%-15s %-9s %-24s %-26s %-13s %-26s %-18s %s\n", $1, $2, $3, $4, $5, $6, $7, $8 }'
