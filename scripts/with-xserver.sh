#!/usr/bin/env bash
# Runs a command with a private Xvfb server and the openbox window manager
# on it, and stops both afterwards.
keep_working_folder=1
source "$(dirname "$0")/prelude.sh"

# Xvfb picks a free display number itself and tells it on a pipe, so that
# several runs at once never share (or race for) one server.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/displayfd"
# -noreset: without it the server resets whenever its last client goes, which
# drops the root window's properties (the desktop's Xft.dpi among them) and
# the connection of a window manager that is only just connecting.
Xvfb -displayfd 3 -screen 0 "${QUORVANE_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
  3>"$fifo_dir/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$fifo_dir/displayfd" || true
rm -rf "$fifo_dir"
[ -n "${number:-}" ] || die "Xvfb did not start"
display=":$number"
wm_pid=""
wm_home=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -z "$wm_home" ] || rm -rf "$wm_home"
}
trap cleanup EXIT

# Asks again every 50 ms until the command succeeds, for at most a minute:
# a busy machine takes seconds, and nothing takes a minute in a working set-up.
until_within_a_minute() {
  local deadline=$((SECONDS + 60))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
until_within_a_minute env DISPLAY="$display" xdpyinfo || die "Xvfb on $display does not answer"
# openbox keeps a log and session files in the user's cache folder: it gets
# a home of its own, so that the command's run leaves HOME alone.
wm_home=$(mktemp -d /tmp/quorvane-openbox-XXXXXX)
DISPLAY="$display" HOME="$wm_home" XDG_CACHE_HOME="$wm_home/.cache" XDG_CONFIG_HOME="$wm_home/.config" \
  XDG_DATA_HOME="$wm_home/.local/share" XDG_STATE_HOME="$wm_home/.local/state" openbox >/dev/null 2>&1 &
wm_pid=$!
# openbox announces itself before it manages new windows; it publishes its
# (empty) client list once it does. A window mapped before then may never show.
until_within_a_minute sh -c "DISPLAY='$display' xprop -root _NET_CLIENT_LIST | grep -q 'window id'" ||
  die "openbox did not come to manage the windows of $display"
kill -0 "$wm_pid" 2>/dev/null || die "openbox ended on $display"
# A grey desktop, so that screenshots show where windows end.
DISPLAY="$display" xsetroot -solid '#808080' 2>/dev/null || true

export DISPLAY="$display"
# The server's process, for figures of what it spends (its command line does
# not name the display it chose).
export QUORVANE_XVFB_PID=$xvfb_pid
"$@"
