#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests on Qt's offscreen platform,
# end-to-end tests of the built programs on a private Xvfb with openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
scripts/with-xserver.sh ctest --test-dir build --output-on-failure --timeout 300 "$@"
