#!/bin/bash
# Best-quality mode against ffmpeg's mpeg2video encoder on the same 4:2:0
# source: for every 720 x 576 bitmap of DIR, as PAL and as a 720 x 480 NTSC
# crop, the luma PSNR of our --best stream and of ffmpeg's best stream that
# fits the budget at any integer -q:v (default settings, and
# -intra_vlc 1 -dc 10 -trellis 2 -mbd rd), and the time of our whole search
# process over one ffmpeg one-frame encode process (hyperfine, side by side).
#
# usage: scripts/compare-quality.sh DIR [BUILD_DIR]   (BUILD_DIR: build, with
# -DINSIGNIO_BENCH=ON for bench_best_fit)
set -euo pipefail

dir=${1:?usage: compare-quality.sh DIR [BUILD_DIR]}
build=${2:-build}
budget=30592
bench=$build/bin/bench_best_fit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A parameter file that reads a planar .yuv source instead of a .ppm.
for standard in pal ntsc; do
    sed 's/^2 \( *input format\)/1 \1/' "$build/bin/$standard.par" >"$work/$standard.par"
done

luma_psnr() {  # stream, width, height, source .yuv
    ffmpeg -hide_banner -nostdin -i "$1" -f rawvideo -pix_fmt yuv420p -s "$2x$3" -i "$4" \
        -lavfi "[0:v][1:v]psnr" -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1
}

ffmpeg_best() {  # source .yuv, width, height -> "psnr q settings"
    local best="0 - -" q psnr size settings
    for settings in "" "-intra_vlc 1 -dc 10 -trellis 2 -mbd rd"; do
        for q in $(seq 1 31); do
            # shellcheck disable=SC2086
            ffmpeg -hide_banner -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$2x$3" -i "$1" \
                -c:v mpeg2video -q:v "$q" $settings -frames:v 1 "$work/ff.m2v"
            size=$(stat -c %s "$work/ff.m2v")
            if [ "$size" -le "$budget" ]; then
                psnr=$(luma_psnr "$work/ff.m2v" "$2" "$3" "$1")
                if awk -v a="$psnr" -v b="${best%% *}" 'BEGIN { exit !(a > b) }'; then
                    best="$psnr $q ${settings:-default}"
                fi
                break
            fi
        done
    done
    echo "$best"
}

printf '| picture | standard | ffmpeg best (q, settings) | ours | gain | bytes | time ratio |\n'
printf '|---|---|---|---|---|---|---|\n'
for bmp in "$dir"/*.bmp; do
    name=$(basename "$bmp" .bmp)
    for standard in pal ntsc; do
        width=720
        height=$([ $standard = pal ] && echo 576 || echo 480)
        source="$work/$name-$standard"
        ffmpeg -hide_banner -nostdin -v error -y -i "$bmp" -vf "crop=720:$height" -pix_fmt yuv420p \
            -f rawvideo "$source.yuv"
        "$bench" encode "$work/$standard.par" "$source" "$budget" "$work/ours.m2v" 2>/dev/null ||
            { echo "| $name | $standard | no stream of ours fits |"; continue; }
        ffmpeg -hide_banner -nostdin -v error -xerror -i "$work/ours.m2v" -f null - ||
            { echo "| $name | $standard | our stream does not decode |"; continue; }
        ours=$(luma_psnr "$work/ours.m2v" $width "$height" "$source.yuv")
        bytes=$(stat -c %s "$work/ours.m2v")
        read -r theirs q settings <<<"$(ffmpeg_best "$source.yuv" $width "$height")"
        hyperfine -N --runs 5 --warmup 1 --export-json "$work/times.json" \
            "$bench encode $work/$standard.par $source $budget $work/timed.m2v" \
            "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s ${width}x$height -i $source.yuv -c:v mpeg2video -frames:v 1 $work/ff1.m2v" \
            >/dev/null 2>&1
        ratio=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results']; print('%.2f' % (r[0]['median']/r[1]['median']))" "$work/times.json")
        gain=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%+.2f", a - b }')
        printf '| %s | %s | %s (q %s, %s) | %s | %s | %s | %s |\n' "$name" "$standard" "$theirs" "$q" "$settings" \
            "$ours" "$gain" "$bytes" "$ratio"
    done
done
