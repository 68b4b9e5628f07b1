#!/usr/bin/env bash
# The Windows installer under Wine, as a user would run it: silent install
# (/S) into a fresh prefix of its own, then the uninstaller (/S). Checks the
# files and the registry entries before, in between and after: the
# installer adds exactly its files, Start-menu entries and registry keys,
# and the uninstaller takes every one of them away again. Also checks the
# plain zip. Prints what it saw.
#
#   check-installer.sh <setup.exe> <zip> <source folder> <prefix when WINEPREFIX is unset>
set -euo pipefail
setup=$1 zip=$2 source=$3 default_prefix=$4
here=$(cd "$(dirname "$0")" && pwd)
for f in "$setup" "$zip"; do
  [ -f "$f" ] || { echo "missing $f: build the packages first (scripts/build-windows.sh does)" >&2; exit 1; }
done
export WINEPREFIX="${WINEPREFIX:-$default_prefix}.installer"
rm -rf "$WINEPREFIX" "$WINEPREFIX.logs"
work=$(mktemp -d)
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work" "$WINEPREFIX" "$WINEPREFIX.logs"
}
trap cleanup EXIT
wine_() { "$here/wine-run.sh" "$WINEPREFIX" "$@"; }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

wine_ cmd /c exit 0 >/dev/null 2>&1  # the prefix, made before the first snapshot
drive="$WINEPREFIX/drive_c"
# The prefix's files (Wine's temporary folders left out) and its software
# registry, as text.
snapshot() {
  (cd "$drive" && find . -path './users/*/Temp' -prune -o -path './windows/temp' -prune -o -print | LC_ALL=C sort) \
    >"$work/$1.files"
  for hive in HKLM HKCU; do
    wine_ reg export "$hive\\Software" "$(winepath -w "$work/$1.$hive.reg" 2>/dev/null)" /y >/dev/null 2>&1
    # Wine's own inventory of the machine (its network cards, its debugger's
    # settings) is filled in by its services whenever they get to it.
    iconv -f UTF-16 -t UTF-8 "$work/$1.$hive.reg" | tr -d '\r' |
      awk '/^\[/ { skip = ($0 ~ /NetworkCards|\\Software\\Wine\\/) } !skip' >"$work/$1.$hive.txt"
  done
}
added() { { diff "$work/before.$1" "$work/$2.$1" || true; } | sed -n 's/^> //p'; }
removed() { { diff "$work/before.$1" "$work/$2.$1" || true; } | sed -n 's/^< //p'; }
# Waits, with a deadline, until `test` holds.
wait_until() {
  local what=$1 deadline=$((SECONDS + 60))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || { fail "$what (not within 60 s)"; return 1; }
    sleep 0.2
  done
}

snapshot before
wine_ "$setup" /S
snapshot installed
echo "== Files the installer added:"
added files installed | sed 's/^/   /'
echo "== Registry entries the installer added:"
for hive in HKLM HKCU; do added $hive.txt installed | sed -e '/^$/d' -e 's/^/   /'; done

program_files="$drive/Program Files/Quorvane"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane"
expected_files=("./Program Files/Quorvane" "./Program Files/Quorvane/QuorvaneWindow.exe"
  "./Program Files/Quorvane/Uninstall.exe"
  "./ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane"
  "./ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane/Quorvane settings.lnk"
  "./ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane/Uninstall.lnk"
  "./windows/system32/Quorvane.scr")
[ -f "$source/LICENSE" ] && expected_files+=("./Program Files/Quorvane/LICENSE.txt")
if [ "$(added files installed | LC_ALL=C sort)" != "$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)" ]; then
  fail "the installer's files are not the expected ones"
fi
[ -z "$(removed files installed)" ] || fail "the installer removed files: $(removed files installed)"
# The programs installed are the ones packaged (the zip holds the same).
unzip -q -o "$zip" -d "$work/zip"
cmp -s "$work/zip/Quorvane.scr" "$drive/windows/system32/Quorvane.scr" || fail "System32\\Quorvane.scr is not the packaged one"
cmp -s "$work/zip/QuorvaneWindow.exe" "$program_files/QuorvaneWindow.exe" || fail "QuorvaneWindow.exe is not the packaged one"
[ ! -f "$source/LICENSE" ] || cmp -s "$source/LICENSE" "$program_files/LICENSE.txt" || fail "the licence is not LICENSE"
zip_files=$(cd "$work/zip" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
zip_expected="./Quorvane.scr ./QuorvaneWindow.exe "
[ -f "$source/LICENSE" ] && zip_expected="./LICENSE.txt $zip_expected"
[ "$zip_files" = "$zip_expected" ] || fail "the zip holds '$zip_files', not '$zip_expected'"
echo "== The zip: $zip_files"
# "Quorvane settings" starts the saver's dialog.
link=$(strings -el -n 2 "$menu/Quorvane settings.lnk" 2>/dev/null | tr '\n' ' ')
echo "== Quorvane settings.lnk: $link"
case "$link" in *Quorvane.scr*) ;; *) fail "the Start-menu entry does not start Quorvane.scr" ;; esac
case "$link" in *" /c "* | *" /c") ;; *) fail "the Start-menu entry does not pass /c" ;; esac
# Apps & features lists it, with its uninstaller.
uninstall_key='[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane]'
grep -qxF "$uninstall_key" "$work/installed.HKLM.txt" || fail "no uninstall entry in Apps & features"
grep -qxF '"DisplayName"="Quorvane"' "$work/installed.HKLM.txt" || fail "no display name"
grep -qxF '"UninstallString"="\"C:\\Program Files\\Quorvane\\Uninstall.exe\""' "$work/installed.HKLM.txt" ||
  fail "the uninstall entry does not name the uninstaller"

# The uninstaller copies itself away and goes on from there: the program
# started ends at once, so its work is waited for.
wine_ 'C:\Program Files\Quorvane\Uninstall.exe' /S
gone() { [ ! -e "$program_files" ] && [ ! -e "$drive/windows/system32/Quorvane.scr" ] && [ ! -e "$menu" ]; }
wait_until "the uninstaller removed the files" gone || true
# The registry entries go with the last of its steps: wait for them too.
registry_clean() {
  ! wine_ reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane' >/dev/null 2>&1 &&
    ! wine_ reg query 'HKLM\Software\Quorvane' >/dev/null 2>&1
}
wait_until "the uninstaller removed its registry keys" registry_clean || true
snapshot uninstalled
echo "== After the uninstaller, compared with before the installer:"
for what in files HKLM.txt HKCU.txt; do
  extra=$(added "$what" uninstalled; removed "$what" uninstalled)
  if [ -n "$extra" ]; then
    fail "the uninstaller left $what different from before:"
    echo "$extra" | sed 's/^/   /'
  else
    echo "   $what: as before"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "Installer check: $failures failed"
  exit 1
fi
echo "Installer check: passed"
