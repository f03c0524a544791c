#!/usr/bin/env bash
# Makes the photographs that speed and quality measurements use, from Debian's
# ukui-wallpapers package, as 24-bit bitmaps in the folder given (default
# build/photos):
#   detailed.bmp  a 3 x 3 mosaic of nine wallpapers, lightly sharpened: at the
#                 0x7800 room of convert-only mode the logo loop needs 8 attempts
#   easy.bmp      one smooth wallpaper that fits at the first attempt
#   <name>.bmp    each wallpaper scaled and cropped to fill 720 x 576
# Needs ImageMagick's convert and montage.
set -euo pipefail
out=${1:-build/photos}
src=/usr/share/backgrounds
mkdir -p "$out"
wallpapers=(2004default.jpg rhythm.jpg string.jpg the-mouse.jpg city.png goldfish.png
            firstgeneration.jpg rollpaper.png focal-ubuntukylin.png)
for w in "${wallpapers[@]}" calla.png desert.png fluent-color.png; do
  convert "$src/$w" -resize 720x576^ -gravity center -extent 720x576 -type TrueColor "BMP3:$out/${w%.*}.bmp" 2>/dev/null
done
montage "${wallpapers[@]/#/$src/}" -tile 3x3 -geometry 240x192+0+0 "$out/mosaic.ppm" 2>/dev/null
convert "$out/mosaic.ppm" -unsharp 0x1+1 -type TrueColor "BMP3:$out/detailed.bmp"
rm -f "$out/mosaic.ppm"
cp "$out/city.bmp" "$out/easy.bmp"
