#!/usr/bin/env bash
# Sets up, builds and runs the screen saver. Arguments go to Quorvane
# ("/c" for the settings dialog, "/p" for the preview, nothing to run it).
source "$(dirname "$0")/prelude.sh"
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Quorvane is built (build/bin/Quorvane) but there is no display to show it on:
DISPLAY is not set. Run this command from a desktop session, or start a
virtual X server and point DISPLAY at it, for example (Debian packages
xvfb and openbox):
  Xvfb :99 -screen 0 1024x768x24 & export DISPLAY=:99; openbox &
MSG
  exit 1
fi
exec build/bin/Quorvane "$@"
