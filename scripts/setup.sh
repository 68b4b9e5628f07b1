#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, when they are missing:
#   scripts/setup.sh run       building and running the programs (run.sh, build.sh)
#   scripts/setup.sh package   that, and building the Debian package (package.sh)
#   scripts/setup.sh windows   the Windows cross-build (build-windows.sh)
#   scripts/setup.sh test      everything the test command needs (test.sh):
#                              run, package and windows, and the test lab
#   scripts/setup.sh figures   run, the test lab and the figure tools
# Several purposes may be given; none means all of them. Without root (or
# password-less sudo) it prints the exact apt-get line to run instead.
source "$(dirname "$0")/prelude.sh"

# One list per purpose; a package goes in the first list whose purpose needs it.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev                 # Qt 6 Widgets, the forms run time's base
  qt6-base-private-dev         # the platform's event dispatcher, which the run time's own wraps
  libxcb1-dev                  # window-manager hints Qt has no call for
  libxcb-render0-dev           # labels drawn with XRender on Qt's own X connection
  libacl1-dev                  # a replaced settings file keeps its ACL (libacl)
  libwayland-dev               # QuorvaneWayland: libwayland-client, wayland-scanner
  wayland-protocols            # ext-idle-notify-v1 and xdg-shell
  plasma-wayland-protocols     # org_kde_kwin_idle, the idle protocol of sway 1.7
  libfreetype-dev              # QuorvaneWayland's canvas draws glyphs with FreeType; the bare clients too
  libharfbuzz-dev              # the canvas shapes its lines (kerning) with HarfBuzz
  libfontconfig-dev            # the canvas finds fonts other than the design's by name
  fonts-dejavu-core            # the sans-serif font the programs draw with
  qt6-wayland                  # the Qt programs on a Wayland desktop
)
package_packages=(
  dpkg-dev file                # dpkg-shlibdeps, dpkg-buildflags and file(1), which CPack's DEB generator uses
)
windows_packages=(
  g++-mingw-w64-x86-64-posix   # the cross compilers, -posix thread model (std::thread and GoogleTest need it)
  binutils-mingw-w64-x86-64    # windres (resources), objdump
  wine64 wine                  # runs the Windows programs and their tests
  fonts-wine                   # the fonts Wine draws "MS Sans Serif" and the controls with
  nsis unzip                   # the Windows installer, and its test
)
test_lab_packages=(
  googletest libgtest-dev      # unit and end-to-end tests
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
  lintian                      # checks the Debian package
  desktop-file-utils           # desktop-file-validate for the installed launchers
  appstream                    # appstreamcli validate for the AppStream metadata
  sway swayidle                # a real compositor and idle daemon for its end-to-end tests
  grim wtype                   # screenshots of outputs and keys on Wayland
  swaylock                     # the lock screen the Wayland saver stays away from, and the README's swayidle lines
  kwin-wayland                 # KWin 5.27 (kwin_wayland --virtual): the Wayland saver's tests under Plasma's compositor
  xwayland                     # the Qt programs under Xwayland
)
figures_packages=(
  libfreetype-dev              # the bare XRender and Wayland clients the figures compare against
  libbenchmark-dev             # benchmarks
  clang libclang-rt-14-dev     # fuzzers (libFuzzer)
  acl attr                     # getfacl, setfacl, getfattr, setfattr: scripts/settings-access.sh
  linux-perf                   # perf record -g: scripts/profile-tick.sh, scripts/startup-figures.sh
  heaptrack                    # the heap at its peak: scripts/startup-figures.sh
  strace                       # system calls a tick: scripts/wine-syscalls.sh, scripts/wayland-syscalls.sh
  valgrind                     # callgrind's instructions a tick: scripts/tick-instructions.sh
)

# The lists each purpose takes.
declare -A purpose_lists=(
  [run]="run"
  [package]="run package"
  [windows]="windows"
  [test]="run package windows test_lab"
  [figures]="run test_lab figures"
)

[ $# -gt 0 ] || set -- test figures
wanted=()
for purpose in "$@"; do
  [ -n "${purpose_lists[$purpose]:-}" ] || die "no purpose '$purpose' (run, package, windows, test, figures)"
  for list in ${purpose_lists[$purpose]}; do
    declare -n list_packages="${list}_packages"
    wanted+=("${list_packages[@]}")
    unset -n list_packages
  done
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "Missing Debian packages ($*): ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
fi
echo "Installing ($*): ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive $line -qq
