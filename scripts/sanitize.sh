#!/usr/bin/env bash
# The second build: the unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings in the project's own code as errors,
# into build-sanitize/, and run there. A sanitizer's finding fails the test
# it happens in.
source "$(dirname "$0")/prelude.sh"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON -DQUORVANE_FIGURES=OFF >/dev/null
ninja -C build-sanitize quorvane_tests
# Leaks: Qt and fontconfig keep caches until the process ends, which the leak
# checker would report on every test; memory errors and undefined behaviour
# are what this build looks for. The probe's tests bound its address space,
# which the sanitizers' shadow memory cannot live with.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize -L unit --output-on-failure --timeout 600 -E '^OddSettingsFiles\.' "$@"
