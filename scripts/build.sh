#!/usr/bin/env bash
# Installs what building and running need when it is missing
# (scripts/setup.sh run), then configures and builds the programs into
# build/ (they land in build/bin/): no tests, benchmarks or reference
# clients. Arguments go to CMake, so that -DQUORVANE_TESTS=ON (as
# scripts/test.sh gives) or -DQUORVANE_FIGURES=ON builds those too.
source "$(dirname "$0")/prelude.sh"
scripts/setup.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_TESTS=OFF -DQUORVANE_FIGURES=OFF "$@" >/dev/null
ninja -C build
