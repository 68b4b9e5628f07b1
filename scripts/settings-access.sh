#!/usr/bin/env bash
# Shows that a save keeps who may do what with the settings file: a file in
# a temporary drive gets a named user's entry in its ACL (the owning group
# only reading, beneath a mask that lets write) and two user attributes;
# getfacl and getfattr -d show it before and after one save by the settings
# writer (the settings probe of build/bin, or $QUORVANE_BIN_DIR).
#
#   scripts/settings-access.sh
source "$(dirname "$0")/prelude.sh"
bin=${QUORVANE_BIN_DIR:-build/bin}
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/Windows"
file=$drive/Windows/Control.ini
printf '[Other]\r\nKey=1\r\n' >"$file"
chmod 0640 "$file"
setfacl -m u:1000:rw "$file"
setfattr -n user.origin -v "another program" "$file"
setfattr -n user.checksum -v 0x00ff10 "$file"

show() {
  echo "-- $1: $(stat -c '%A %U:%G' "$file")"
  (cd "$drive/Windows" && getfacl -n Control.ini 2>/dev/null && getfattr -d Control.ini)
}
show "before the save"
QUORVANE_DRIVE_C=$drive HOME=$drive "$bin/quorvane_settings_probe" write
show "after the save"
