#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian (no error, no warning,
# nor anything of lower severity), desktop-file-validate and
# appstreamcli validate --no-net on the files it holds. Prints what every
# tool said.
#
# Installing it is a change to the system, so it is tried only in a
# throwaway environment (CI=true, as CI sets it) or when asked
# (QUORVANE_TEST_INSTALL=1), as root: then it installs the package with
# apt-get, checks the installed files and the module, validates them where
# they were installed, purges it again and checks that nothing of it is
# left. Even then it refuses, and changes nothing, where Quorvane is
# installed already or where any file the package would install exists
# (a copy put there by hand would be deleted by the purge).
# Usage: scripts/check-package.sh [--no-install]
source "$(dirname "$0")/prelude.sh"
install=no
if [ "${CI:-}" = true ] || [ "${QUORVANE_TEST_INSTALL:-}" = 1 ]; then install=yes; fi
[ "${1:-}" = "--no-install" ] && install=no

fail() { echo "FAILED: $*" >&2; exit 1; }

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
scripts/package.sh >"$contents/package.log" 2>&1 || { cat "$contents/package.log" >&2; fail "the package build"; }
deb=$(tail -1 "$contents/package.log")
[ -f "$deb" ] || { cat "$contents/package.log" >&2; fail "no package was made"; }
echo "package: $deb"
dpkg-deb --field "$deb"

fail() { echo "FAILED: $*" >&2; exit 1; }
validate() {  # $1: the folder the files are under (/ when installed)
  local root=$1
  echo "== desktop-file-validate"
  desktop-file-validate "$root/usr/share/applications/com.quorvane.quorvane.desktop" \
    "$root/usr/share/applications/com.quorvane.QuorvaneWindow.desktop" \
    "$root/usr/share/applications/screensavers/quorvane.desktop" || fail "desktop-file-validate"
  # Each of the package's menu entries starts a program it installs (the
  # machine may hold other packages' entries beside them).
  local entry program
  for entry in "$root"/usr/share/applications/com.quorvane.*.desktop; do
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/usr/bin/$program" ] || fail "$(basename "$entry") starts $program, which the package does not install"
  done
  echo "== appstreamcli validate --no-net"
  appstreamcli validate --no-net "$root/usr/share/metainfo/com.quorvane.quorvane.metainfo.xml" \
    || fail "appstreamcli validate"
}

echo "== lintian"
# Every tag of every severity is shown; any error or warning fails.
lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1 | grep -v "running with root privileges" \
  || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian"

dpkg-deb -x "$deb" "$contents/root"
validate "$contents/root"

if [ "$install" = no ]; then
  echo "(install and removal not tried: they change the system; set QUORVANE_TEST_INSTALL=1, as root, to try them)"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
# Runs of this check side by side (several checkouts on one machine) take
# turns: each installs and removes the one system-wide package.
exec 9>/tmp/quorvane-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q "installed"; then
  fail "quorvane is already installed here; not touching it (apt-get purge quorvane first, if that is meant)"
fi

# Every file the package brings must be new here: the purge removes them all.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' | grep -v '^$' >"$contents/listed"
while read -r path; do [ -d "$path" ] || echo "$path"; done <"$contents/listed" >"$contents/files"
taken=$(while read -r path; do [ -e "$path" ] || [ -L "$path" ] && echo "$path"; done <"$contents/files" || true)
[ -z "$taken" ] || fail "not installing: these paths of the package exist already (the purge would remove them): $taken"
# What the package brings that was not there before, folders too.
while read -r path; do [ -e "$path" ] || echo "$path"; done <"$contents/listed" >"$contents/new"

echo "== apt-get install $deb"
# From here a failing check removes the package again, so that it leaves the
# machine as it found it.
purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 quorvane >"$contents/apt.log" 2>&1; }
fail() { echo "FAILED: $*" >&2; purge || cat "$contents/apt.log" >&2; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$contents/apt.log" 2>&1 \
  || { cat "$contents/apt.log"; fail "apt-get install"; }
for path in /usr/bin/Quorvane /usr/bin/QuorvaneWindow /usr/libexec/xscreensaver/quorvane /usr/bin/quorvane-wayland; do
  [ -x "$path" ] || fail "$path is not installed"
done
[[ "$(/usr/libexec/xscreensaver/quorvane -help)" == "usage: quorvane "* ]] || fail "the installed module does not run"
[[ "$(/usr/bin/quorvane-wayland --help)" == "usage: quorvane-wayland "* ]] || fail "the installed quorvane-wayland does not run"
# (unless this system's dpkg is told to leave man pages out)
grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/ ||
for page in man1/Quorvane.1.gz man1/QuorvaneWindow.1.gz man6/quorvane.6.gz man1/quorvane-wayland.1.gz; do
  zcat "/usr/share/man/$page" >"$contents/page" && grep -q '^\.TH ' "$contents/page" || fail "man page $page is not installed"
done
validate /

echo "== apt-get purge quorvane"
purge || { cat "$contents/apt.log"; fail "apt-get purge"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
left=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <"$contents/new" || true)
[ -z "$left" ] || fail "left behind after removal: $left"
ls /var/lib/dpkg/info/quorvane.* >/dev/null 2>&1 && fail "dpkg still keeps quorvane's records"
dpkg-query -W quorvane >/dev/null 2>&1 && fail "dpkg still knows quorvane"
echo "installed and removed: the $(wc -l <"$contents/new") paths it added are gone again"
