#!/usr/bin/env bash
# The Windows installer under Wine, as a user would run it: silent install
# (/S) into a fresh prefix of its own, then the uninstaller (/S). Checks the
# files and the registry entries before, in between and after: the
# installer adds exactly its files, Start-menu entries and registry keys
# (the uninstall entry as Apps & features reads it), and the uninstaller
# takes every one of them away again, with the Screen Saver setting that
# named the saver and the saves' lock file. Both run once while the saver
# runs: it is closed, and its file replaced or removed. Also checks the
# plain zip, the setup program's version information and the saver's name
# (string 1). Needs an X display (the saver's window). Prints what it saw.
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
status=0
wine_ "$setup" /S || status=$?
[ "$status" -eq 0 ] || fail "the installer ended with status $status"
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
  "./ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane/Quorvane credits window.lnk"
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

for value in '"NoModify"=dword:00000001' '"NoRepair"=dword:00000001' \
  '"InstallLocation"="C:\\Program Files\\Quorvane"'; do
  grep -qxF "$value" "$work/installed.HKLM.txt" || fail "the uninstall entry lacks $value"
done
size=$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p' "$work/installed.HKLM.txt")
echo "== EstimatedSize: $((16#${size:-0})) KB"
[ "$((16#${size:-0}))" -gt 100 ] || fail "no EstimatedSize of the installation"
link=$(strings -el -n 2 "$menu/Quorvane credits window.lnk" 2>/dev/null | tr '\n' ' ')
case "$link" in *QuorvaneWindow.exe*) ;; *) fail "the credits window's Start-menu entry does not start QuorvaneWindow.exe" ;; esac
# What the Screen Saver settings list the saver as, and what Explorer shows
# of the setup program.
resources() { x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null | tr -d '\r'; }
saver_resources=$(resources "$drive/windows/system32/Quorvane.scr")
grep -A2 STRINGTABLE <<<"$saver_resources" | grep -qx '  1, "Quorvane"' ||
  fail "Quorvane.scr has no string 1 \"Quorvane\""
setup_resources=$(resources "$setup")
for value in '"ProductName", "Quorvane"' '"FileDescription", "Quorvane installer"' '"ProductVersion", "'; do
  grep -qF "VALUE $value" <<<"$setup_resources" || fail "the setup program's version information lacks $value"
done

# The saver running from System32 (the display is the test run's).
saver_shown() { [ -n "$(xdotool search --all --name '^Form1$' 2>/dev/null | head -1)" ]; }
start_saver() {
  wine_ 'C:\windows\system32\Quorvane.scr' /s >/dev/null 2>&1 &
  saver_pid=$!
  wait_until "the saver showed its window" saver_shown
}
saver_ended() { ! kill -0 "$saver_pid" 2>/dev/null; }

# Installed again while the saver runs: the old one is closed and replaced.
start_saver
echo "== Installing again while the saver runs"
status=0
wine_ "$setup" /S || status=$?
echo "   status $status"
[ "$status" -eq 0 ] || fail "the installer ended with status $status while the saver ran"
wait_until "the running saver was closed by the installer" saver_ended || kill "$saver_pid" 2>/dev/null || true
cmp -s "$work/zip/Quorvane.scr" "$drive/windows/system32/Quorvane.scr" || fail "System32\\Quorvane.scr was not replaced"
[ ! -e "$program_files/Quorvane.scr" ] || fail "the new saver was left in Program Files"

# Uninstalled while the saver runs, with the saver chosen in the Screen Saver
# settings and a lock file of the saves beside Control.ini.
start_saver
wine_ reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /d 'C:\windows\system32\Quorvane.scr' /f >/dev/null 2>&1
: >"$drive/windows/Control.ini.lock"
echo "== Uninstalling while the saver runs"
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
wait_until "the running saver was closed by the uninstaller" saver_ended || kill "$saver_pid" 2>/dev/null || true
screen_saver_cleared() { ! wine_ reg query 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE >/dev/null 2>&1; }
wait_until "the uninstaller cleared the Screen Saver setting naming Quorvane.scr" screen_saver_cleared || true
[ ! -e "$drive/windows/Control.ini.lock" ] || fail "the saves' lock file was left in c:\\windows"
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
