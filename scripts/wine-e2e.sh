#!/usr/bin/env bash
# The Windows programs end to end under Wine: Quorvane.scr (start-up, run
# mode, the settings dialog) and QuorvaneWindow.exe, on a private Xvfb with
# openbox, in a Wine prefix of a temporary folder (never ~/.wine). Needs the
# Linux build's test program (scripts/build.sh) and the Windows build
# (scripts/build-windows.sh). Arguments go to the test program (for example
# --gtest_filter=DialogWine.*); QUORVANE_E2E_SHOTS=<folder> keeps the
# screenshots.
source "$(dirname "$0")/prelude.sh"
# No menu entries or icons of the programs in the home folder (winemenubuilder).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export QUORVANE_WINDOWS_BIN_DIR="${QUORVANE_WINDOWS_BIN_DIR:-$PWD/build-windows/bin}"
# A session bus of the run's own: without one, Wine's programs have
# dbus-launch start one, which notes itself in ~/.dbus.
exec dbus-run-session -- "$with_xserver" build/bin/quorvane_wine_e2e "$@"
