#!/usr/bin/env bash
# Builds the Debian package from the tree: a release build in build-package/
# with Debian's hardening flags, installed under /usr by CPack's DEB
# generator. Prints the path of the package made.
source "$(dirname "$0")/prelude.sh"
scripts/setup.sh package
# Debian's own compiler and linker flags (hardening: fortify, stack
# protector, read-only relocations, immediate binding).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
rm -rf build-package
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVANE_TESTS=OFF -DQUORVANE_FIGURES=OFF >/dev/null
ninja -C build-package >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/quorvane_*.deb
