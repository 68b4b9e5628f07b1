#!/usr/bin/env bash
# Whether the bare GDI client the Wine figures measure against
# (bench/Win32GdiReference.cpp) draws the Windows saver's own pixels: the
# saver runs under Wine and is stopped at three moments, its window's
# pixels taken; the bare client then draws the ticks around the one the
# saver had reached at once and writes its pixels after each. For each
# moment: the tick whose frame is nearest the saver's, and the pixels that
# differ (0, or how many and where).
#
# Usage: scripts/wine-reference-check.sh
# Uses build-windows/bin (or $QUORVANE_WINDOWS_BIN_DIR).
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
bin_dir=${QUORVANE_WINDOWS_BIN_DIR:-$PWD/build-windows/bin}
reference_dir=${QUORVANE_WINDOWS_TEST_PROGRAM_DIR:-$bin_dir/../test-programs}
for p in "$bin_dir/Quorvane.scr" "$reference_dir/quorvane_gdi_reference.exe"; do
  [ -f "$p" ] || die "no $p: build first (scripts/build-windows.sh)"
done
temporary_wine_prefix wine-reference-check
wineboot -i >"$work/wineboot.log" 2>&1
size=800x600

saver_window() { xdotool search --all --onlyvisible --name '^Form1$' 2>/dev/null | head -1; }
has_saver_window() { [ -n "$(saver_window)" ]; }

# Pixels of the window $1's top-left 800 x 600 as 8-bit RGB into $2, taken
# until two takes agree.
take_pixels() {
  local previous="$2.previous"
  /usr/bin/import -window "$1" -crop "$size+0+0" -depth 8 "rgb:$previous"
  for _ in $(seq 50); do
    /usr/bin/import -window "$1" -crop "$size+0+0" -depth 8 "rgb:$2"
    cmp -s "$2" "$previous" && return 0
    mv "$2" "$previous"
  done
  return 1
}

ticks_started() {
  awk -v now="$(uptime_seconds)" '{ n++; last = $1 } END { printf "%d\n", n + (now * 1e6 - last) / 15625 }' "$1"
}

dir=$work/saver
mkdir -p "$dir"
QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" QUORVANE_TRACE_TICKS="$dir/ticks" \
  wine "$bin_dir/Quorvane.scr" /s >"$dir/output" 2>&1 &
pid=$!
wait_for_line "$dir/first-paint" 60 || { stop_program "$pid"; die "the saver painted nothing"; }
poll_until 30 has_saver_window || { stop_program "$pid"; die "the saver shows no window"; }
window=$(saver_window)
echo "The Windows saver beside the bare GDI client, under $(wine --version):"
for moment in 1 2 3; do
  wait_for_ticks "$dir/ticks" $((64 * (moment * moment + 1))) 60 || { stop_program "$pid"; die "the saver does not tick"; }
  kill -STOP "$pid"
  estimate=$(ticks_started "$dir/ticks")
  take_pixels "$window" "$dir/program-$moment.rgb" || echo "the saver's pixels did not settle" >&2
  kill -CONT "$pid"
  frames=$dir/frames-$moment
  mkdir -p "$frames"
  # The saver's timer ticks a few times before its window's first resize
  # starts the roll again: its frame may be some ticks behind its count.
  wine "$reference_dir/quorvane_gdi_reference.exe" "frames=$((estimate - 40))-$((estimate + 12))" "folder=Z:$frames" \
    >"$dir/reference.out" 2>&1 || { cat "$dir/reference.out" >&2; stop_program "$pid"; die "the bare client failed"; }
  scripts/nearest-frame.py "$dir/program-$moment.rgb" "$frames" "$size" Quorvane.scr "$moment" "$estimate"
  rm -rf "$frames"
done
stop_program "$pid"
