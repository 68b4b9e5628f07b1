# Shell functions for running the module under the real X11 screen-saver
# daemon (Debian's xscreensaver) on the current $DISPLAY, used by
# scripts/figures.sh and scripts/daemon-frame-figures.sh. Meant to be sourced
# after scripts/measure-lib.sh, with $bin_dir naming the folder of
# the built programs and $work a scratch folder.
#
# The module is a staged install of the build (cmake --install), run by the
# daemon by its full path with --root; the daemon runs as an unprivileged user
# with a home of its own (it refuses to start modules as root).

# Starts the daemon; its modules write their traces into $work/daemon/home.
start_daemon() {
  local build_dir stage home drive as_user=()
  build_dir=$(cd "$bin_dir/.." && pwd)
  daemon_dir="$work/daemon"
  stage="$daemon_dir/stage"; home="$daemon_dir/home"; drive="$daemon_dir/drive"
  mkdir -p "$home" "$drive/Windows"
  cmake --install "$build_dir" --prefix "$stage" >"$daemon_dir/install.log"
  daemon_module="$stage/libexec/xscreensaver/quorvane"
  printf '%s\n' "timeout: 1:00:00" "cycle: 0:00:00" "lock: False" "fade: False" "unfade: False" \
    "splash: False" "dpmsEnabled: False" "mode: one" "selected: 0" \
    "programs: $daemon_module --root \\n" >"$home/.xscreensaver"
  chmod 755 "$work"
  chmod -R a+rX "$daemon_dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" QUORVANE_DRIVE_C="$drive" \
    QUORVANE_TRACE_FIRST_PAINT="$home/first-paint" QUORVANE_TRACE_TICKS="$home/ticks" \
    xscreensaver -no-splash >"$daemon_dir/daemon.log" 2>&1 &
  daemon_pid=$!
  local i
  for i in $(seq 150); do
    xscreensaver-command -version >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the screen-saver daemon did not start" >&2
  return 1
}

# Whether the daemon has ended (it may stay a zombie until it is waited for).
daemon_gone() { ! awk '{ sub(/^.*\) /, ""); exit $1 == "Z" }' "/proc/$daemon_pid/stat" 2>/dev/null; }

# Asks the daemon to exit, gives it up to 5 s to do so (it ends its module
# first), and ends it if it has not.
stop_daemon() {
  xscreensaver-command -exit >/dev/null 2>&1 || true
  poll_until 5 daemon_gone || true
  kill "$daemon_pid" 2>/dev/null || true
  wait "$daemon_pid" 2>/dev/null || true
}

# The pid of the running module the daemon started (empty when none).
daemon_module_pid() {
  local p
  for p in $(pgrep -x quorvane); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$daemon_module" ] || continue
    awk '{ sub(/^.*\) /, ""); exit $1 == "Z" }' "/proc/$p/stat" 2>/dev/null && { echo "$p"; return; }
  done
}

# Waits up to $1 seconds until the module runs (prints its pid) or, with
# "gone", until none runs.
wait_for_module() {
  local limit=$1 want=${2:-running} i pid
  for i in $(seq $((limit * 100))); do
    pid=$(daemon_module_pid)
    if [ "$want" = gone ]; then [ -z "$pid" ] && return 0
    else [ -n "$pid" ] && { echo "$pid"; return 0; }
    fi
    sleep 0.01
  done
  return 1
}

# The number of lines in file $1 (0 when there is none yet).
count_lines() {
  if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi
}
