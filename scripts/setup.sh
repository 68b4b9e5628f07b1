#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvane
# need, when they are missing. Without root (or sudo) it prints the exact
# apt-get line to run instead.
source "$(dirname "$0")/prelude.sh"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev                 # Qt 6 Widgets, the forms run time's base
  libxcb1-dev                  # window-manager hints Qt has no call for
  libxcb-render0-dev           # labels drawn with XRender on Qt's own X connection
  libfreetype-dev              # QuorvaneWayland's canvas draws glyphs with FreeType; the bare clients too
  libharfbuzz-dev              # the canvas shapes its lines (kerning) with HarfBuzz
  libfontconfig-dev            # the canvas finds fonts other than the design's by name
  fonts-dejavu-core            # the sans-serif font the programs draw with
  googletest libgtest-dev      # unit and end-to-end tests
  libbenchmark-dev             # benchmarks
  clang libclang-rt-14-dev     # fuzzers (libFuzzer)
  xvfb xauth openbox           # a real X server and window manager for end-to-end tests
  xdotool wmctrl x11-utils     # keys, clicks, closing windows, window geometry
  x11-xserver-utils            # xsetroot: a grey desktop behind the windows
  imagemagick                  # screenshots (import)
  procps time                  # process figures
  xscreensaver                 # the screen-saver daemon the module runs under (end-to-end tests)
  mate-screensaver             # MATE's screen saver, which hands its modules six variables only (end-to-end tests)
  dbus-daemon dbus-session-bus-common  # a private session bus for mate-screensaver and xscreensaver-settings
  dconf-service dconf-gsettings-backend libglib2.0-bin  # mate-screensaver's settings, set with gsettings
  dbus-x11                     # dbus-launch, as desktops have it: the tests check that no program starts a bus of its own
  dpkg-dev file                # dpkg-shlibdeps, dpkg-buildflags and file(1), which CPack's DEB generator uses
  lintian                      # checks the Debian package
  desktop-file-utils           # desktop-file-validate for the installed launchers
  appstream                    # appstreamcli validate for the AppStream metadata
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # the Windows build (scripts/build-windows.sh)
  wine64 wine fonts-wine       # the Windows build's tests under Wine (scripts/test-windows.sh)
  nsis unzip                   # the Windows installer, and its test
  libwayland-dev               # QuorvaneWayland: libwayland-client, wayland-scanner
  wayland-protocols            # ext-idle-notify-v1 and xdg-shell
  plasma-wayland-protocols     # org_kde_kwin_idle, the idle protocol of sway 1.7
  sway swayidle                # a real compositor and idle daemon for its end-to-end tests
  grim wtype                   # screenshots of outputs and keys on Wayland
  qt6-wayland xwayland         # the Qt programs in a Wayland session (natively and under Xwayland)
  libacl1-dev                  # a replaced settings file keeps its ACL (libacl)
  acl attr                     # getfacl, setfacl, getfattr, setfattr: scripts/settings-access.sh
  linux-perf                   # perf record -g: scripts/profile-tick.sh
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
