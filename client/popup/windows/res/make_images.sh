#!/usr/bin/env bash
# Draws the web client's icon and bitmaps with ImageMagick. The results are kept in
# the repository; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"

# Icon 128: a blue tile with a white "V" over a sheet of paper, at 48, 32 and 16 pixels.
for size in 48 32 16; do
  r=$((size / 8)); m=$((size / 16 + 1))
  convert -size ${size}x${size} xc:none \
    -fill '#1f5fa8' -draw "roundrectangle $m,$m $((size - m - 1)),$((size - m - 1)) $r,$r" \
    -fill white -draw "rectangle $((size * 5 / 16)),$((size * 11 / 16)) $((size * 11 / 16)),$((size * 13 / 16))" \
    -fill white -font DejaVu-Sans-Bold -pointsize $((size * 5 / 8)) -gravity center \
    -annotate +0-$((size / 10)) 'V' "icon$size.png"
done
convert icon48.png icon32.png icon16.png vlwebclient.ico
rm -f icon48.png icon32.png icon16.png

# Toolbar 128: three 16 x 15 buttons (refresh, preferences, close) on the button-face
# grey that the toolbar maps to the system colour.
convert -size 48x15 xc:'rgb(192,192,192)' \
  -stroke '#2e8b2e' -strokewidth 2 -fill none -draw "arc 2,2 13,13 30,330" \
  -stroke none -fill '#2e8b2e' -draw "polygon 10,1 14,6 9,7" \
  -fill '#555555' -draw "rectangle 19,3 28,4" -draw "rectangle 19,7 28,8" -draw "rectangle 19,11 28,12" \
  -fill '#1f5fa8' -draw "rectangle 30,2 31,5" -draw "rectangle 23,6 24,9" -draw "rectangle 27,10 28,13" \
  -stroke '#c0392b' -strokewidth 2 -draw "line 36,3 44,11" -draw "line 44,3 36,11" \
  -type TrueColor BMP3:toolbar.bmp

# Bitmap 217 of the About box.
convert -size 230x60 xc:white \
  -fill '#1f5fa8' -draw "rectangle 0,0 229,59" \
  -fill white -font DejaVu-Sans-Bold -pointsize 26 -gravity west -annotate +12-6 'Velmora' \
  -font DejaVu-Sans -pointsize 13 -annotate +14+18 'WebClient for print release' \
  -type TrueColor BMP3:about.bmp
