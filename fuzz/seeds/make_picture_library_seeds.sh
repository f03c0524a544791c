#!/usr/bin/env bash
# Writes the seeds of fuzz_picture_gif, fuzz_picture_tiff and fuzz_picture_webp
# (and the RLE8 one of fuzz_picture_bmp) into fuzz/corpus/<name>/ with
# ImageMagick: small pictures of each kind those readers take.
set -euo pipefail
cd "$(dirname "$0")/../corpus"
mkdir -p picture_gif picture_tiff picture_webp picture_bmp
src=$(mktemp --suffix=.png)
alpha=$(mktemp --suffix=.png)
trap 'rm -f "$src" "$alpha"' EXIT
convert -seed 3 -size 12x9 plasma:fractal -depth 8 "$src"
convert "$src" \( -size 9x12 gradient:white-black -rotate 90 \) -alpha off -compose copy-opacity -composite "$alpha"
convert "$src" -colors 16 -strip picture_gif/plain_12x9.gif
convert "$src" -colors 8 -interlace GIF -strip picture_gif/interlaced_12x9.gif
convert "$alpha" -channel A -threshold 50% +channel -strip picture_gif/transparent_12x9.gif
convert "$src" \( "$src" -negate \) -loop 0 -strip picture_gif/animated_12x9.gif
convert "$src" -compress none -strip picture_tiff/plain_12x9.tif
convert "$src" -compress lzw -strip picture_tiff/lzw_12x9.tif
convert "$src" -compress zip -define tiff:tile-geometry=16x16 -strip picture_tiff/tiled_12x9.tif
convert "$src" -colors 6 -type palette -compress rle -strip picture_tiff/palette_12x9.tif
convert "$src" -colorspace gray -depth 16 -define tiff:endian=msb -strip picture_tiff/grey16_big_endian_12x9.tif
convert "$alpha" -strip picture_tiff/alpha_12x9.tif
convert "$src" -orient RightTop -strip picture_tiff/turned_12x9.tif
convert "$src" -quality 60 -compress jpeg -strip picture_tiff/jpeg_12x9.tif
convert "$src" -define webp:lossless=true -strip picture_webp/lossless_12x9.webp
convert "$alpha" -define webp:lossless=true -strip picture_webp/lossless_alpha_12x9.webp
convert "$src" -quality 50 -strip picture_webp/lossy_12x9.webp
convert "$alpha" -quality 50 -strip picture_webp/lossy_alpha_12x9.webp
convert "$src" -colors 256 -type palette -compress RLE -strip BMP3:picture_bmp/rle8_12x9.bmp
