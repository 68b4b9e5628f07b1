#!/usr/bin/env bash
# The Windows build's tests under Wine. Cross-builds build-windows/ with its
# installer and zip (scripts/build-windows.sh), then runs, in a fresh Wine
# prefix of a temporary folder (never ~/.wine) and on a private Xvfb (the
# roll's tests make windows): the unit tests through CTest and the
# installer's silent install and uninstall. Then the programs end to end
# (scripts/wine-e2e.sh). Arguments go to CTest.
source "$(dirname "$0")/prelude.sh"
scripts/build-windows.sh
run=$(mktemp -d /tmp/quorvane-wine-XXXXXX)
export WINEPREFIX="$run/prefix"
# Wine's menu builder would put the installed programs' menu entries and
# icons into the home folder: it stays out of the test prefixes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$run"
}
trap cleanup EXIT
start=$SECONDS
# Wine's server goes before the X server it draws on. A session bus of the
# run's own: without one, Wine's programs have dbus-launch start one, which
# notes itself in ~/.dbus.
dbus-run-session -- "$with_xserver" bash -c '
  status=0
  ctest --test-dir build-windows -j6 --output-on-failure --timeout 300 "$@" || status=$?
  wineserver -k >/dev/null 2>&1 || true
  exit $status' ctest "$@"
if [ -x build/bin/quorvane_wine_e2e ]; then
  scripts/wine-e2e.sh
else
  die "no build/bin/quorvane_wine_e2e (scripts/build.sh -DQUORVANE_TESTS=ON builds it): the end-to-end tests under Wine did not run"
fi
echo "Windows tests under Wine: $((SECONDS - start)) s"
