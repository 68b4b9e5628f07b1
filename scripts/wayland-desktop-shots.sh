#!/usr/bin/env bash
# Screenshots of Quorvane (run mode and /c) and QuorvaneWindow in a Wayland
# session: headless sway, each program once on Qt's Wayland platform and
# once under Xwayland (Qt's X11 platform, the labels drawn with XRender).
# Also prints how sway placed each window. As root, sway and the programs run
# as nobody (sway refuses root).
# Usage: scripts/wayland-desktop-shots.sh OUTPUT_FOLDER
source "$(dirname "$0")/prelude.sh"
[ $# -ge 1 ] || die "usage: $0 OUTPUT_FOLDER"
out=$(realpath -m "$1")
bin=${QUORVANE_BIN_DIR:-$PWD/build/bin}
mkdir -p "$out"
root=$(mktemp -d /tmp/quorvane-wlshots-XXXXXX)
chmod 755 "$root"
mkdir -p "$root/runtime" "$root/drive/Windows" "$root/home"
chmod 700 "$root/runtime"
# sway's Xwayland takes the first free display number; its children are told which.
printf 'output HEADLESS-1 mode 1024x768 bg #204080 solid_color\nxwayland enable\nexec echo $DISPLAY >%s\n' \
  "$root/home/display" >"$root/config"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$root/runtime" "$root/drive" "$root/drive/Windows" "$root/home"
  chmod 777 "$out"
  as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
session=(env -i PATH=/usr/bin:/bin HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" QUORVANE_DRIVE_C="$root/drive")
"${as[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_HEADLESS_OUTPUTS=1 sway -c "$root/config" >"$root/sway.log" 2>&1 &
sway_pid=$!
trap 'kill $sway_pid 2>/dev/null; wait $sway_pid 2>/dev/null; [ -n "${QUORVANE_KEEP:-}" ] || rm -rf "$root"' EXIT
for _ in $(seq 100); do [ -S "$root/runtime/wayland-1" ] && [ -s "$root/home/display" ] && break; sleep 0.1; done
sock() { echo "$root"/runtime/sway-ipc.*.sock; }
run() { "${as[@]}" "${session[@]}" WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$(sock)" "$@"; }

shoot() {  # name platform program args...
  local name=$1 platform=$2; shift 2
  local env=(QT_QPA_PLATFORM="$platform" QUORVANE_TRACE_FIRST_PAINT="$root/home/$name.paint")
  [ "$platform" = xcb ] && env+=(DISPLAY="$(cat "$root/home/display")")
  "${as[@]}" "${session[@]}" WAYLAND_DISPLAY=wayland-1 "${env[@]}" "$@" >"$root/$name.log" 2>&1 &
  local pid=$!
  # Until sway has mapped the window (its tree names the program's pid).
  for _ in $(seq 100); do
    run swaymsg -t get_tree | grep -q "\"pid\": $pid" && break
    sleep 0.1
  done
  sleep 1  # the roll climbs into view (a picture for people, not a test)
  run grim "$out/$name.png"
  echo "== $name ($platform): labels drawn by $(cut -d' ' -f2 "$root/home/$name.paint" 2>/dev/null | head -1); how sway placed it:"
  run swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("pid") == int(sys.argv[1]):
        print("  rect", n["rect"], "floating" if n.get("type") == "floating_con" else "tiled",
              "shell", n.get("shell"), "name", n.get("name"))
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin))' "$pid"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
for platform in wayland xcb; do
  shoot "saver-$platform" "$platform" "$bin/Quorvane"
  shoot "config-$platform" "$platform" "$bin/Quorvane" /c
  shoot "window-$platform" "$platform" "$bin/QuorvaneWindow"
done
echo "screenshots in $out"
