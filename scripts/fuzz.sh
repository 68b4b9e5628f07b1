#!/usr/bin/env bash
# Fuzzes the settings reader and writer with libFuzzer for a given time each,
# then keeps a minimised corpus of what was found in tests/fixtures/fuzz/
# (reader/ and writer/), which the unit tests replay through the same
# property checks. Inputs that broke a property are kept there too (crash-*,
# timeout-*), so that the unit tests fail until the fault is mended; inputs
# made by hand for a fault found otherwise are named regression-* and kept.
#
# Usage: scripts/fuzz.sh [seconds per fuzzer, default 300]
# Builds with clang into build-fuzz/ (QUORVANE_FUZZ=ON).
source "$(dirname "$0")/prelude.sh"
seconds=${1:-300}

scripts/setup.sh figures
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF -DQUORVANE_FIGURES=OFF >/dev/null
ninja -C build-fuzz fuzz_read_settings fuzz_write_settings >/dev/null

work=$(mktemp -d /tmp/quorvane-fuzz-XXXXXX)
drive=$(mktemp -d /dev/shm/quorvane-fuzz-drive-XXXXXX 2>/dev/null || mktemp -d /tmp/quorvane-fuzz-drive-XXXXXX)
trap 'rm -rf "$work" "$drive"' EXIT
export QUORVANE_DRIVE_C=$drive

failed=0
summary=()
for part in reader writer; do
  [ "$part" = reader ] && fuzzer=build-fuzz/bin/fuzz_read_settings
  [ "$part" = writer ] && fuzzer=build-fuzz/bin/fuzz_write_settings
  kept="tests/fixtures/fuzz/$part"
  mkdir -p "$kept" "$work/$part/corpus" "$work/$part/artifacts" "$work/$part/merged"
  cp -r "$kept/." "$work/$part/corpus/" 2>/dev/null || true
  log="$work/$part/log"
  echo "Fuzzing the settings $part for $seconds s ..." >&2
  set +e
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=1024 -rss_limit_mb=4096 \
    -dict=fuzz/settings.dict -print_final_stats=1 -artifact_prefix="$work/$part/artifacts/" \
    "$work/$part/corpus" "tests/fixtures/$part" >"$log" 2>&1
  status=$?
  set -e
  runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
  rate=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$log")
  faults=$(find "$work/$part/artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$faults" -gt 0 ]; then
    failed=1
    echo "The $part fuzzer found a fault:" >&2
    grep -E "property failed|ERROR: AddressSanitizer|runtime error|deadly signal|timeout" -A 12 "$log" | head -60 >&2 || true
    for f in "$work/$part/artifacts"/*; do
      [ -f "$f" ] && cp "$f" "$kept/$(basename "$f")" && echo "  kept as $kept/$(basename "$f")" >&2
    done
  fi
  # Keep what was kept before, and add the inputs that reach something new.
  # With QUORVANE_FUZZ_REMINIMISE=1 the kept inputs are chosen afresh: the
  # smallest set that covers everything the corpus covers.
  if [ -z "${QUORVANE_FUZZ_REMINIMISE:-}" ]; then
    find "$kept" -maxdepth 1 -type f -exec cp {} "$work/$part/merged/" \;
  fi
  "$fuzzer" -merge=1 -timeout=10 -max_len=1024 "$work/$part/merged" "$work/$part/corpus" >"$work/$part/merge.log" 2>&1 || true
  if [ -n "$(ls -A "$work/$part/merged")" ]; then
    find "$kept" -type f ! -name 'crash-*' ! -name 'timeout-*' ! -name 'leak-*' ! -name 'regression-*' -delete
    cp "$work/$part/merged/"* "$kept/"
  fi
  files=$(find "$kept" -type f | wc -l)
  bytes=$(du -sb "$kept" | cut -f1)
  summary+=("$(printf '%-8s %8s s %12s runs %10s runs/s %6s kept (%s bytes) %3s faults' \
    "$part" "$seconds" "${runs:-?}" "${rate:-?}" "$files" "$bytes" "$faults")")
done

echo
printf '%s\n' "${summary[@]}"
exit "$failed"
