#!/usr/bin/env bash
# Peak memory of the saver's start and of one save on a 2 GB settings file
# that holds a 1 GB line among other programs' lines (the file is sparse:
# the long lines are runs of zero bytes, which take no room on the disk, but
# a save writes them out, so 2 GB of free disk are needed).
#
#   saver start   Quorvane in run mode on a private Xvfb: VmHWM of the process
#                 once its first frame is painted.
#   one save      the settings probe (build/bin/quorvane_settings_probe write):
#                 VmHWM after one WriteSettings, and its outcome.
#   one read      the same probe reading the file.
#
# Usage: scripts/big-settings-memory.sh [bin folder, default build/bin]
# The probe can be given on its own with $QUORVANE_PROBE (to measure another build).
source "$(dirname "$0")/prelude.sh"
if [ -z "${QUORVANE_MEMORY_ON_XVFB:-}" ]; then
  QUORVANE_MEMORY_ON_XVFB=1 exec scripts/with-xserver.sh "$0" "$@"
fi
bin_dir=${1:-$PWD/build/bin}
probe=${QUORVANE_PROBE:-$bin_dir/quorvane_settings_probe}
. scripts/measure-lib.sh

work=$(mktemp -d /tmp/quorvane-bigfile-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/drive_c/Windows"
settings="$work/drive_c/Windows/Control.ini"

make_file() {
  perl -e '
    open(my $f, ">", $ARGV[0]) or die;
    binmode $f;
    for my $i (0 .. 999) { print $f "[Program $i]\r\nKey$i=a value of another program\r\n"; }
    print $f "BigKey=";
    seek($f, 1 << 30, 1);                       # 1 GiB of zero bytes: one line
    print $f "\r\n";
    for my $i (0 .. 1022) { print $f "Wide$i="; seek($f, 1 << 20, 1); print $f "\r\n"; }
    print $f "[Screen Saver.OdrelCredits]\r\n";
    print $f "Stored line $_\r\n" for 0 .. 6;
    print $f "10\r\n20\r\n30\r\n\r\n[After]\r\nKey=kept\r\n";
    close $f;' "$settings"
}

make_file
printf 'settings file: %s bytes\n' "$(stat -c %s "$settings")"

# Saver start: run until its first frame, then read its peak.
dir="$work/saver"
mkdir -p "$dir"
QUORVANE_DRIVE_C="$work/drive_c" QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" \
  "$bin_dir/Quorvane" >"$dir/stdout" 2>"$dir/stderr" &
pid=$!
if wait_for_line "$dir/first-paint" 120; then
  printf 'saver start: first frame painted, peak %s kB\n' "$(status_kb "$pid" VmHWM)"
else
  printf 'saver start: no frame within 120 s (%s)\n' "$(tr '\n' ' ' <"$dir/stderr")"
  [ -d "/proc/$pid" ] && printf '  peak so far %s kB\n' "$(status_kb "$pid" VmHWM)"
fi
stop_program "$pid"

echo "read:  $(QUORVANE_DRIVE_C="$work/drive_c" "$probe" read | tr '\n' ' ')"
start=$EPOCHREALTIME
echo "write: $(QUORVANE_DRIVE_C="$work/drive_c" "$probe" write | tr '\n' ' ')"
printf 'write took %.1f s; file now %s bytes; last lines: %s\n' \
  "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')" "$(stat -c %s "$settings")" "$(tail -c 40 "$settings" | tr '\r\n' '  ')"
ls "$work/drive_c/Windows"
