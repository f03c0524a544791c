#!/usr/bin/env bash
# Makes the pictures the quality comparison uses, as 24-bit PNG files in the
# folder given (default build/quality-pictures):
#   <wallpaper>-pal.png, <wallpaper>-ntsc.png  the twelve photographs of
#       Debian's ukui-wallpapers, scaled and cropped to fill 720 x 576 and 720 x 480
#   card-*.png     the program's test card (insignio-image bitmap card)
#   bars-*.png     full-amplitude colour bars
#   letters-*.png  white and yellow lettering on a flat blue
#   logo-*.png     a logo of saturated discs, squares and lettering on white
# usage: scripts/quality-pictures.sh [OUT] [BUILD_DIR]
# Needs ImageMagick's convert.
set -euo pipefail
out=${1:-build/quality-pictures}
build=${2:-build}
src=/usr/share/backgrounds
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$out"
for w in 2004default.jpg rhythm.jpg string.jpg the-mouse.jpg city.png goldfish.png firstgeneration.jpg \
         rollpaper.png focal-ubuntukylin.png calla.png desert.png fluent-color.png; do
    for size in pal:720x576 ntsc:720x480; do
        convert "$src/$w" -resize "${size#*:}^" -gravity center -extent "${size#*:}" -type TrueColor \
            "PNG24:$out/${w%.*}-${size%%:*}.png" 2>/dev/null
    done
done
for size in pal:720x576 ntsc:720x480; do
    standard=${size%%:*} geometry=${size#*:} h=${geometry#*x}
    "$build/bin/insignio-image" bitmap "$out/card.bmp" card "$geometry"
    convert "$out/card.bmp" -type TrueColor "PNG24:$out/card-$standard.png"
    rm -f "$out/card.bmp"
    convert -size "90x$h" xc:white xc:yellow xc:cyan xc:lime xc:magenta xc:red xc:blue xc:black +append \
        -type TrueColor "PNG24:$out/bars-$standard.png"
    convert -size "$geometry" xc:'#1c3f94' -font "$font" -fill white -pointsize 64 -annotate +40+140 'Insignio' \
        -fill yellow -pointsize 36 -annotate +40+240 'Satellite receiver logos' \
        -fill white -pointsize 18 -annotate +40+320 'Boot, menu and radio pictures, 720 x 576 and 720 x 480' \
        -type TrueColor "PNG24:$out/letters-$standard.png"
    convert -size "$geometry" xc:white -fill '#e01010' -draw 'circle 180,200 180,80' \
        -fill '#10a010' -draw 'circle 360,200 360,80' -fill '#1020e0' -draw 'circle 540,200 540,80' \
        -fill '#ffd000' -draw 'rectangle 80,340 300,400' -fill '#e000e0' -draw 'rectangle 420,340 640,400' \
        -font "$font" -fill '#e01010' -pointsize 48 -annotate +150+$((h - 40)) 'SAT LOGO' \
        -type TrueColor "PNG24:$out/logo-$standard.png"
done
