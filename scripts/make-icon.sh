#!/usr/bin/env bash
# Draws desktop/quorvane.ico, the Windows programs' icon, from the same
# rectangles as desktop/com.quorvane.quorvane.svg (ImageMagick, which has no
# SVG reader here), at 256, 48, 32 and 16 pixels. Run it after changing the
# SVG; the build uses the .ico as it is committed.
source "$(dirname "$0")/prelude.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
draw="fill #000000 roundrectangle 2,2 61,61 6,6
      fill #403010 roundrectangle 20,10 43,13 2,2
      fill #a07828 roundrectangle 14,20 49,23 2,2
      fill #ffbf40 roundrectangle 18,30 45,33 2,2
      fill #a07828 roundrectangle 12,40 51,43 2,2
      fill #403010 roundrectangle 22,50 41,53 2,2"
sizes=(256 48 32 16)
for s in "${sizes[@]}"; do
  scale=$(awk "BEGIN { print $s / 64 }")
  convert -size "${s}x${s}" xc:none -draw "scale $scale,$scale $draw" "$work/icon$s.png"
done
pngs=()
for s in "${sizes[@]}"; do pngs+=("$work/icon$s.png"); done
convert "${pngs[@]}" desktop/quorvane.ico
echo "wrote desktop/quorvane.ico"
