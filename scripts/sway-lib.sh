# Shell helpers for scripts that need a private headless sway (sourced).
# start_sway ROOT "WxH[@scale] ..." [extra config lines]: starts sway on
# outputs of those sizes with its runtime folder, configuration and home
# under ROOT (removed by the caller). As root, sway and every client started
# with `in_session` run as nobody, since sway refuses root. Sets SWAY_PID.
start_sway() {
  local root=$1 outputs=$2 extra=${3:-} i=0
  chmod 755 "$root"
  mkdir -p "$root/runtime" "$root/home"
  chmod 700 "$root/runtime"
  : >"$root/config"
  for output in $outputs; do
    i=$((i + 1))
    local size=${output%@*} scale=1
    [ "$output" != "$size" ] && scale=${output#*@}
    echo "output HEADLESS-$i mode $size scale $scale" >>"$root/config"
  done
  printf 'output * bg #204080 solid_color\n%s\n' "$extra" >>"$root/config"
  SWAY_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$root/runtime" "$root/home"
    SWAY_AS=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  fi
  SWAY_ROOT=$root
  "${SWAY_AS[@]}" env -i PATH=/usr/bin:/bin HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=$i \
    sway -c "$root/config" >"$root/sway.log" 2>&1 &
  SWAY_PID=$!
  for _ in $(seq 150); do
    [ -S "$root/runtime/wayland-1" ] && in_session swaymsg -t get_version >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "headless sway did not come up:" >&2
  cat "$root/sway.log" >&2
  return 1
}

# in_session COMMAND...: runs it in the session as its user (PATH first holds
# $SWAY_ROOT/bin), with the variables given before it as NAME=value.
in_session() {
  "${SWAY_AS[@]}" env -i PATH="$SWAY_ROOT/bin:/usr/bin:/bin" HOME="$SWAY_ROOT/home" \
    XDG_RUNTIME_DIR="$SWAY_ROOT/runtime" WAYLAND_DISPLAY=wayland-1 \
    SWAYSOCK="$(echo "$SWAY_ROOT"/runtime/sway-ipc.*.sock)" "$@"
}

# Ends the sway started last (SIGTERM, then SIGKILL after 5 s).
stop_sway() {
  [ -n "${SWAY_PID:-}" ] || return 0
  kill "$SWAY_PID" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$SWAY_PID" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$SWAY_PID" 2>/dev/null || true
  wait "$SWAY_PID" 2>/dev/null || true
  SWAY_PID=
}

# start_in_session COMMAND...: in_session in the background; STARTED_PID is
# the command's own process (setpriv and env exec it).
start_in_session() {
  "${SWAY_AS[@]}" env -i PATH="$SWAY_ROOT/bin:/usr/bin:/bin" HOME="$SWAY_ROOT/home" \
    XDG_RUNTIME_DIR="$SWAY_ROOT/runtime" WAYLAND_DISPLAY=wayland-1 \
    SWAYSOCK="$(echo "$SWAY_ROOT"/runtime/sway-ipc.*.sock)" "$@" &
  STARTED_PID=$!
}
