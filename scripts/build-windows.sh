#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build-windows/:
# build-windows/bin/Quorvane.scr and build-windows/bin/QuorvaneWindow.exe,
# statically linked (no DLL beside them). Installs what is missing first:
# the mingw-w64 compilers with the -posix thread model (std::thread and
# GoogleTest need it), Wine to run and test the programs, Wine's fonts and
# NSIS for the installer. Arguments go to CMake's configure step.
source "$(dirname "$0")/prelude.sh"

scripts/setup.sh windows

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" "$@" >/dev/null
ninja -C build-windows
# The installer and the zip (packaging/Windows.cmake) in build-windows/. The
# programs' time stamps are the last commit's, so that both packages hold
# the same programs and a package built twice is the same.
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
(cd build-windows && SOURCE_DATE_EPOCH=$epoch cpack >/dev/null)
ls build-windows/Quorvane-*-win64-setup.exe build-windows/Quorvane-*-win64.zip
