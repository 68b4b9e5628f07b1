#!/usr/bin/env bash
# A standard user of Windows under Wine: Wine run as an unprivileged Unix
# user over a prefix of its own (in a temporary folder) whose drive_c/windows
# belongs to root, so that c:\Windows refuses every change as Windows refuses
# a user who is not elevated. Runs the Windows tests' standard-user test
# there (Win32StandardUser.*) and looks at the files from outside: the real
# c:\windows\Control.ini as it was, the settings in the user's own copy.
#
#   check-standard-user.sh <quorvane_windows_tests.exe>
# Needs root (to run as another user); status 77 (skipped) without it.
set -euo pipefail
tests=$1
user=${QUORVANE_STANDARD_USER_ACCOUNT:-nobody}
[ "$(id -u)" -eq 0 ] || { echo "not root: cannot run Wine as another user; skipped"; exit 77; }
group=$(id -gn "$user")
work=$(mktemp -d /tmp/quorvane-standard-user-XXXXXX)
cleanup() {
  run_as wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir "$work/home" "$work/prefix"
chown "$user:$group" "$work/home" "$work/prefix"
run_as() {
  setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i PATH="$PATH" HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES='mscoree,mshtml=' ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The prefix, made by its user (Wine's services' output to a file: they
# outlive wineboot and would hold an inherited pipe open).
run_as wineboot -i </dev/null >"$work/wineboot.log" 2>&1
run_as wineserver -w
windows="$work/prefix/drive_c/windows"
chown -R root:root "$windows"
chmod -R go-w "$windows"
printf '[Other]\r\nkey=value\r\n' >"$windows/Control.ini"
before=$(od -c "$windows/Control.ini")

# The test program where the user can read it.
cp "$tests" "$work/tests.exe"
chmod 755 "$work/tests.exe"
status=0
run_as env QUORVANE_STANDARD_USER=1 wine "$work/tests.exe" --gtest_filter='Win32StandardUser.*' \
  </dev/null >"$work/test.log" 2>&1 || status=$?
cat "$work/test.log"
[ "$status" -eq 0 ] || fail "the standard user's test ended with status $status"
grep -q '\[  PASSED  \] 1 test' "$work/test.log" || fail "the standard user's test did not pass"
[ "$(od -c "$windows/Control.ini")" = "$before" ] || fail "c:\\windows\\Control.ini changed"
copy=$(find "$work/prefix/drive_c/users" -path '*/AppData/Local/VirtualStore/Windows/Control.ini' | head -1)
if [ -z "$copy" ]; then
  fail "no per-user copy under AppData\\Local\\VirtualStore"
else
  echo "== The per-user copy: ${copy#"$work/prefix/"} ($(stat -c '%U %a' "$copy"))"
  grep -q 'Screen Saver.OdrelCredits' "$copy" || fail "the per-user copy holds no settings block"
fi
if [ "$failures" -ne 0 ]; then
  echo "Standard-user check: $failures failed"
  exit 1
fi
echo "Standard-user check: passed"
