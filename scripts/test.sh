#!/usr/bin/env bash
# Installs what the tests need (scripts/setup.sh test), builds the programs
# and the tests, and runs every test: unit tests on Qt's offscreen platform,
# end-to-end tests of the built programs on a private Xvfb with openbox; then
# the unit tests again in a build with the sanitizers (scripts/sanitize.sh);
# then the Windows build's tests under Wine (scripts/test-windows.sh).
# Arguments go to both CTest runs of the Linux build (for example -R Daemon
# --repeat until-fail:3).
source "$(dirname "$0")/prelude.sh"
# Everything the tests need, in one apt-get line (scripts/setup.sh test).
scripts/setup.sh test
scripts/build.sh -DQUORVANE_TESTS=ON
"$with_xserver" ctest --test-dir build --output-on-failure --timeout 300 "$@"
scripts/sanitize.sh "$@"
scripts/test-windows.sh
