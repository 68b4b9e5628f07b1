#!/usr/bin/env bash
# Runs a Windows program under Wine in the test run's own prefix: the
# folder $WINEPREFIX names (scripts/test-windows.sh makes a fresh one for
# each run), else the folder given as the first argument (a folder of the
# build). Never ~/.wine.
#
# Wine's server is started persistent, and its services by wineboot, with
# their output to files beside the prefix: they outlive the program, and
# started by it they would keep its output pipe open, so that CTest would
# wait for them.
set -euo pipefail
default_prefix=$1
shift
export WINEPREFIX=${WINEPREFIX:-$default_prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko into a new prefix, and no menu entries
# or icons of the installed programs in the home folder (winemenubuilder).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
if [ -n "${HOME:-}" ] && [ "$(realpath -m "$WINEPREFIX")" = "$(realpath -m "$HOME/.wine")" ]; then
  echo "wine-run.sh: not in the home folder's Wine prefix; set WINEPREFIX to a folder of the test run" >&2
  exit 2
fi
logs="$WINEPREFIX.logs"
mkdir -p "$WINEPREFIX" "$logs"
(
  flock 9
  # 0: a server was started (and needs its services), 2: one is running.
  status=0
  wineserver -p </dev/null >>"$logs/wineserver.log" 2>&1 9>&- || status=$?
  if [ "$status" -eq 0 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >>"$logs/wineboot.log" 2>&1 9>&-
  fi
) 9>"$logs/lock"
exec wine "$@"
