#!/bin/bash
# Best-quality mode against ffmpeg's mpeg2video encoder as a viewer sees it:
# each stream is decoded by ffmpeg and compared with the picture itself.
#   luma PSNR and SSIM against ffmpeg's own yuv420p conversion of the picture;
#   RGB PSNR of the decoded picture (bicubic chroma up-sampling) against the
#   picture's RGB samples (the average of the three).
# ffmpeg's best at a budget: for its default settings and for
# -intra_vlc 1 -dc 10 -trellis 2 -mbd rd, -q:v bisected (fractional values)
# for the largest stream within the budget; each figure of the table is the
# better one of the two settings. ffmpeg runs as a black-box command only.
# Ours: bench_best_fit encode, the best-quality search of the logo path, on the
# picture's RGB samples. With ROUNDS > 0 the whole convert-only run
# (insignio -c --best) and one ffmpeg one-frame encode are timed side by side
# by hyperfine on the first picture of each kind.
#
# usage: scripts/compare-quality.sh PICTURE_DIR [BUILD_DIR] [BUDGETS] [ROUNDS]
#   PICTURE_DIR: 720 x 576 and 720 x 480 PNG pictures (scripts/quality-pictures.sh makes them)
#   BUILD_DIR: build configured with -DINSIGNIO_BENCH=ON (default build)
#   BUDGETS: bytes, comma-separated (default 30592,15000)
#   ROUNDS: timing rounds of 3 runs each (default 0: no timing)
# ffmpeg's results are kept in PICTURE_DIR/.ffmpeg-best (they depend only on
# the picture and the budget).
set -euo pipefail

if [ "${1:-}" = --one ]; then
    shift
    build=$1 work=$2 picture=$3 budget=$4
    name=$(basename "$picture" .png)
    cache=$(dirname "$picture")/.ffmpeg-best
    one=$(mktemp -d "$work/one.XXXX")

    # stream, picture -> "luma-psnr ssim rgb-psnr"
    quality() {
        local y s rgb
        y=$(ffmpeg -hide_banner -nostdin -i "$1" -i "$2" -lavfi "[1:v]format=yuv420p[r];[0:v][r]psnr" -f null - 2>&1 |
            sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
        s=$(ffmpeg -hide_banner -nostdin -i "$1" -i "$2" -lavfi "[1:v]format=yuv420p[r];[0:v][r]ssim" -f null - 2>&1 |
            sed -n 's/.*SSIM Y:\([0-9.]*\).*/\1/p' | tail -1)
        rgb=$(ffmpeg -hide_banner -nostdin -i "$1" -i "$2" -lavfi \
            "[0:v]scale=flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" \
            -f null - 2>&1 | sed -n 's/.*PSNR .*average:\([0-9.inf]*\).*/\1/p' | tail -1)
        [ "$y" = inf ] && y=99
        [ "$rgb" = inf ] && rgb=99
        echo "$y $s $rgb"
    }

    # settings -> "q bytes" of the largest stream within the budget (q 0 when none fits)
    bisect() {
        local lo=1 hi=31 q size best_q=0 best_size=0 i
        encode() {
            # shellcheck disable=SC2086
            ffmpeg -hide_banner -nostdin -v error -y -i "$picture" -c:v mpeg2video -q:v "$1" $settings \
                -frames:v 1 "$one/ff.m2v"
            stat -c %s "$one/ff.m2v"
        }
        size=$(encode 1)
        if [ "$size" -le "$budget" ]; then echo "1 $size"; return; fi
        for i in $(seq 1 10); do
            q=$(awk -v a=$lo -v b=$hi 'BEGIN { printf "%.4f", (a + b) / 2 }')
            size=$(encode "$q")
            if [ "$size" -le "$budget" ]; then
                hi=$q
                if [ "$size" -gt "$best_size" ]; then best_q=$q best_size=$size; fi
            else
                lo=$q
            fi
        done
        if [ "$best_q" = 0 ]; then
            size=$(encode 31)
            [ "$size" -le "$budget" ] && best_q=31 best_size=$size
        fi
        echo "$best_q $best_size"
    }

    key="$cache/$name-$budget"
    if [ ! -s "$key" ]; then
        mkdir -p "$cache"
        line=""
        for settings in "" "-intra_vlc 1 -dc 10 -trellis 2 -mbd rd"; do
            read -r q size <<<"$(bisect)"
            # shellcheck disable=SC2086
            ffmpeg -hide_banner -nostdin -v error -y -i "$picture" -c:v mpeg2video -q:v "$q" $settings \
                -frames:v 1 "$one/ff.m2v"
            line="$line $q $size $(quality "$one/ff.m2v" "$picture")"
        done
        echo "$line" >"$key.tmp" && mv "$key.tmp" "$key"
    fi
    read -r q0 b0 y0 s0 r0 q1 b1 y1 s1 r1 <"$key"

    height=$(identify -format %h "$picture")
    par=$build/bin/$([ "$height" = 576 ] && echo pal || echo ntsc).par
    convert "$picture" "$one/p.ppm"
    start=$(date +%s%N)
    if "$build/bin/bench_best_fit" encode "$par" "$one/p" "$budget" "$one/ours.m2v" 2>/dev/null &&
        ffmpeg -hide_banner -nostdin -v error -xerror -i "$one/ours.m2v" -f null -; then
        ms=$((($(date +%s%N) - start) / 1000000))
        read -r y s r <<<"$(quality "$one/ours.m2v" "$picture")"
        bytes=$(stat -c %s "$one/ours.m2v")
        # A stream over the budget is a failure, however good it looks.
        if [ "$bytes" -gt "$budget" ]; then y=0 s=0 r=0; fi
    else
        ms=- y=0 s=0 r=0 bytes=-
    fi
    awk -v n="$name" -v B="$budget" -v q0="$q0" -v b0="$b0" -v y0="$y0" -v s0="$s0" -v r0="$r0" \
        -v q1="$q1" -v b1="$b1" -v y1="$y1" -v s1="$s1" -v r1="$r1" -v y="$y" -v s="$s" -v r="$r" \
        -v bytes="$bytes" -v ms="$ms" 'BEGIN {
        if (q0 == 0) { y0 = s0 = r0 = -1 }
        if (q1 == 0) { y1 = s1 = r1 = -1 }
        fy = y0 > y1 ? y0 : y1; fs = s0 > s1 ? s0 : s1; fr = r0 > r1 ? r0 : r1
        if (fy < 0) {
            printf "| %s | %d | none fits | %.2f | - | - | %.2f | - | - | %.4f | %s | %s |\n", n, B, y, r, s, bytes, ms
            exit
        }
        which = y0 >= y1 ? sprintf("q %s default, %s B", q0, b0) : sprintf("q %s strong, %s B", q1, b1)
        printf "| %s | %d | %.2f (%s) | %.2f | %+.2f | %.2f | %.2f | %+.2f | %.4f | %.4f | %s | %s |\n",
            n, B, fy, which, y, y - fy, fr, r, r - fr, fs, s, bytes, ms }'
    rm -rf "$one"
    exit 0
fi

dir=${1:?usage: compare-quality.sh PICTURE_DIR [BUILD_DIR] [BUDGETS] [ROUNDS]}
build=${2:-build}
budgets=${3:-30592,15000}
rounds=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$(readlink -f "$0")

printf '| picture | budget | ffmpeg best luma PSNR (q, settings, bytes) | ours | gain | ffmpeg RGB PSNR | ours | gain | ffmpeg SSIM | ours | our bytes | our ms |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for budget in ${budgets//,/ }; do
    for picture in "$dir"/*.png; do
        echo "$picture $budget"
    done
done | xargs -P "${JOBS:-6}" -n 2 bash "$script" --one "$build" "$work" >"$work/rows"
sort -t '|' -k3,3n -k2,2 "$work/rows" | tee "$work/sorted"
awk -F '|' '$4 !~ /none/ { dy = $6 + 0; dr = $9 + 0; n++; sy += dy; sr += dr
    if (n == 1 || dy < my) my = dy; if (n == 1 || dr < mr) mr = dr
    if ($11 + 0 < $10 + 0) ls++; if (dy < 1) by++; if (dr < 1) br++ }
    END { printf "\n%d rows where ffmpeg fits: luma gain min %+.2f mean %+.2f (%d under +1 dB); RGB gain min %+.2f mean %+.2f (%d under +1 dB); SSIM below ffmpeg in %d\n",
          n, my, sy / n, by, mr, sr / n, br, ls }' "$work/sorted"

if [ "$rounds" -gt 0 ]; then
    printf '\n| picture | insignio -c --best (ms) | ffmpeg -frames:v 1 (ms) | ratio |\n|---|---|---|---|\n'
    for picture in "$dir"/*.png; do
        cp "$picture" "$work/t.png"
        hyperfine -N --runs $((3 * rounds)) --warmup 1 --export-json "$work/t.json" \
            "$build/bin/insignio -c --best $work/t.png" \
            "ffmpeg -nostdin -v error -y -i $work/t.png -c:v mpeg2video -frames:v 1 $work/ff1.m2v" >/dev/null 2>&1
        python3 - "$work/t.json" "$(basename "$picture" .png)" <<'PY'
import json, sys
ours, theirs = json.load(open(sys.argv[1]))["results"]
print("| %s | %.1f | %.1f | %.2f |" % (sys.argv[2], ours["mean"] * 1e3, theirs["mean"] * 1e3, ours["mean"] / theirs["mean"]))
PY
    done
fi
