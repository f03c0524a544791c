#!/usr/bin/env bash
# Runs Insignio's main job on built-in samples: installs what building and
# running need and is missing (not the test tools), builds the programs, draws sample logo bitmaps (a PAL and an NTSC test card
# and a smooth PAL gradient), makes a sample firmware image, updates it from
# the command line with the three bitmap logos and three data files, lists the
# image before and after, extracts the boot logo stream and decodes it with
# ffmpeg when ffmpeg is there. INSIGNIO_BUILD_DIR chooses the build folder
# (build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${INSIGNIO_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target insignio insignio-image

bin=$(cd "$build/bin" && pwd)
demo="$(cd "$build" && pwd)/demo"
rm -rf "$demo"
mkdir -p "$demo"

echo "== sample logos"
"$bin/insignio-image" bitmap "$demo/boot.bmp" card 720x576
"$bin/insignio-image" bitmap "$demo/menu.bmp" card 720x480
"$bin/insignio-image" bitmap "$demo/radio.bmp" gradient 720x576
ls -l "$demo"/*.bmp

# Logo chunks of 0x7800 bytes hold streams of at most 30,592 bytes.
"$bin/insignio-image" create "$demo/sample.abs" --version DEMO-1.0 \
  --room boot=0x7800 --room menu=0x7800 --room radio=0x7800
echo "== sample image before the update"
"$bin/insignio-image" list "$demo/sample.abs"

printf 'block data of the demo\n' > "$demo/block.bin"
printf 'English\nDeutsch\nРусский\n' > "$demo/lang.txt"
printf 'channel database of the demo\n' > "$demo/chan.df2"

# Relative names are taken from the working directory. The encoder reports
# each attempt on standard error.
echo "== insignio sample.abs -t boot.bmp -m menu.bmp -r radio.bmp -b block.bin -d lang.txt -db chan.df2"
(cd "$demo" && "$bin/insignio" sample.abs -t boot.bmp -m menu.bmp -r radio.bmp \
  -b block.bin -d lang.txt -db chan.df2)

echo "== sample image after the update"
"$bin/insignio-image" list "$demo/sample.abs"

"$bin/insignio-image" extract "$demo/sample.abs" boot "$demo/boot.extracted.m2v"
for kind in blockdata lang db; do
  "$bin/insignio-image" extract "$demo/sample.abs" "$kind" "$demo/$kind.extracted"
done
cmp "$demo/block.bin" "$demo/blockdata.extracted"
cmp "$demo/lang.txt" "$demo/lang.extracted"
cmp "$demo/chan.df2" "$demo/db.extracted"
echo "== the data chunks hold exactly the new files; the boot logo stream has" \
  "$(stat -c %s "$demo/boot.extracted.m2v") bytes"

if command -v ffmpeg >/dev/null; then
  ffmpeg -v error -xerror -i "$demo/boot.extracted.m2v" -f rawvideo -pix_fmt yuv420p -y "$demo/boot.yuv"
  ffmpeg -v error -xerror -i "$demo/boot.extracted.m2v" -y "$demo/boot.extracted.png"
  frame=$((720 * 576 * 3 / 2))
  test "$(stat -c %s "$demo/boot.yuv")" -eq "$frame"
  echo "== ffmpeg decodes the boot logo to one 720 x 576 picture ($demo/boot.extracted.png)"
else
  echo "== ffmpeg is not installed; the boot logo stream was not decoded"
fi

# Convert-only mode ends its line with "ГОТОВО!!" in the locale's character set.
echo "== insignio -c radio.bmp"
(cd "$demo" && "$bin/insignio" -c radio.bmp)
ls -l "$demo/radio.m2v"
echo "== done (files in $demo)"
