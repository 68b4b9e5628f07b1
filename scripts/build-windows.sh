#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build-windows/:
# build-windows/bin/Quorvane.scr and build-windows/bin/QuorvaneWindow.exe,
# statically linked (no DLL beside them). Installs what is missing first:
# the mingw-w64 compilers with the -posix thread model (std::thread and
# GoogleTest need it), Wine to run and test the programs, Wine's fonts and
# NSIS for the installer. Arguments go to CMake's configure step.
source "$(dirname "$0")/prelude.sh"

packages=(
  g++-mingw-w64-x86-64-posix   # the cross compilers, -posix thread model
  binutils-mingw-w64-x86-64    # windres (resources), objdump
  wine64 wine                  # runs the Windows programs and their tests
  fonts-wine                   # the fonts Wine draws "MS Sans Serif" and the controls with
  nsis                         # the installer
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  line="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo)
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo $line" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive $line -qq
fi

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" "$@" >/dev/null
ninja -C build-windows
# The installer and the zip (packaging/Windows.cmake) in build-windows/. The
# programs' time stamps are the last commit's, so that both packages hold
# the same programs and a package built twice is the same.
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
(cd build-windows && SOURCE_DATE_EPOCH=$epoch cpack >/dev/null)
ls build-windows/Quorvane-*-win64-setup.exe build-windows/Quorvane-*-win64.zip
