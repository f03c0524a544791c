#!/usr/bin/env bash
# Runs Insignio's main job on a built-in sample: installs what is missing,
# builds the programs, makes a sample firmware image, updates it from the
# command line with a logo stream and a default language file, and lists the
# image before and after. INSIGNIO_BUILD_DIR chooses the build folder (build).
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

"$bin/insignio-image" create "$demo/sample.abs" --version DEMO-1.0 --room boot=0x8000
echo "== sample image before the update"
"$bin/insignio-image" list "$demo/sample.abs"

# A small stand-in for a ready boot logo stream (sequence header start code,
# a few bytes, sequence end code) and a default language file.
printf '\000\000\001\263\055\002\100\023\377\377\340\030\000\000\001\267' > "$demo/boot.m2v"
printf 'English\nDeutsch\nРусский\n' > "$demo/lang.txt"

echo "== insignio $demo/sample.abs -t boot.m2v -d lang.txt"
"$bin/insignio" "$demo/sample.abs" -t "$demo/boot.m2v" -d "$demo/lang.txt"

echo "== sample image after the update"
"$bin/insignio-image" list "$demo/sample.abs"

"$bin/insignio-image" extract "$demo/sample.abs" boot "$demo/boot.extracted.m2v"
"$bin/insignio-image" extract "$demo/sample.abs" lang "$demo/lang.extracted.txt"
cmp "$demo/boot.m2v" "$demo/boot.extracted.m2v"
cmp "$demo/lang.txt" "$demo/lang.extracted.txt"
echo "== the boot logo and language chunks hold exactly the new files (in $demo)"
