#!/usr/bin/env bash
# Draws the module's icon (ImageMagick and the DejaVu face of fonts-dejavu-core)
# at the sizes a window manager and the icon theme ask for:
# nerimpradex-<size>.png in this folder.
set -eu
cd "$(dirname "$0")"
fonte=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
convert -size 256x256 xc:none \
  -fill '#1F4E8C' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#2B6CC4' -draw 'roundrectangle 20,20 235,235 34,34' \
  -fill white -font "$fonte" -pointsize 178 -gravity center -annotate +0-6 'P' \
  -fill '#F2C230' -draw 'circle 196,196 196,238' \
  -fill '#1F4E8C' -font "$fonte" -pointsize 52 -gravity northwest -annotate +173+167 '%' \
  -depth 8 -strip PNG32:nerimpradex-256.png
for t in 128 64 48 32 24 16; do
  convert nerimpradex-256.png -filter Lanczos -resize ${t}x${t} -depth 8 -strip PNG32:nerimpradex-$t.png
done
