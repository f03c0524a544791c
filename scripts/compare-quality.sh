#!/bin/bash
# Best-quality mode against ffmpeg's mpeg2video encoder on the same 4:2:0
# source: for every 720 x 576 bitmap of DIR and a synthetic test card
# (insignio-image bitmap card: colour bars, ramps, fine lines, lettering), as
# PAL and as a 720 x 480 NTSC crop, the luma PSNR and SSIM of our --best
# stream and of ffmpeg's best stream that fits the budget at any integer -q:v
# (default settings, and -intra_vlc 1 -dc 10 -trellis 2 -mbd rd), and the
# time of our whole search process over one ffmpeg one-frame encode process.
# The two processes are timed side by side by hyperfine in alternating rounds;
# the ratio is the median of the rounds' ratios of mean wall times (CPU time,
# user + system, in brackets).
#
# usage: scripts/compare-quality.sh DIR [BUILD_DIR] [ROUNDS]
#   BUILD_DIR: build (configured with -DINSIGNIO_BENCH=ON for bench_best_fit)
#   ROUNDS: alternating timing rounds of 3 runs each (default 5; 0 skips timing)
set -euo pipefail

dir=${1:?usage: compare-quality.sh DIR [BUILD_DIR] [ROUNDS]}
build=${2:-build}
rounds=${3:-5}
budget=30592
bench=$build/bin/bench_best_fit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A parameter file that reads a planar .yuv source instead of a .ppm.
for standard in pal ntsc; do
    sed 's/^2 \( *input format\)/1 \1/' "$build/bin/$standard.par" >"$work/$standard.par"
done
"$build/bin/insignio-image" bitmap "$work/card.bmp" card 720x576

# stream, width, height, source .yuv -> "psnr ssim" of the luma
luma_quality() {
    local psnr ssim
    psnr=$(ffmpeg -hide_banner -nostdin -i "$1" -f rawvideo -pix_fmt yuv420p -s "$2x$3" -i "$4" \
        -lavfi "[0:v][1:v]psnr" -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
    ssim=$(ffmpeg -hide_banner -nostdin -i "$1" -f rawvideo -pix_fmt yuv420p -s "$2x$3" -i "$4" \
        -lavfi "[0:v][1:v]ssim" -f null - 2>&1 | sed -n 's/.*SSIM Y:\([0-9.]*\).*/\1/p' | tail -1)
    echo "$psnr $ssim"
}

# source .yuv, width, height -> "psnr ssim q settings" of ffmpeg's best
ffmpeg_best() {
    local best="0 - - -" q quality size settings
    for settings in "" "-intra_vlc 1 -dc 10 -trellis 2 -mbd rd"; do
        for q in $(seq 1 31); do
            # shellcheck disable=SC2086
            ffmpeg -hide_banner -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$2x$3" -i "$1" \
                -c:v mpeg2video -q:v "$q" $settings -frames:v 1 "$work/ff.m2v"
            size=$(stat -c %s "$work/ff.m2v")
            if [ "$size" -le "$budget" ]; then
                quality=$(luma_quality "$work/ff.m2v" "$2" "$3" "$1")
                if awk -v a="${quality%% *}" -v b="${best%% *}" 'BEGIN { exit !(a > b) }'; then
                    best="$quality $q ${settings:-default}"
                fi
                break
            fi
        done
    done
    echo "$best"
}

# our command, ffmpeg's command -> "wall-ratio cpu-ratio"
time_ratio() {
    local round
    for round in $(seq 1 "$rounds"); do
        hyperfine -N --runs 3 --warmup 1 --export-json "$work/times-$round.json" "$1" "$2" >/dev/null 2>&1
    done
    python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
wall, cpu = [], []
for r in range(1, rounds + 1):
    ours, theirs = json.load(open(f"{work}/times-{r}.json"))["results"]
    wall.append(ours["mean"] / theirs["mean"])
    cpu.append((ours["user"] + ours["system"]) / (theirs["user"] + theirs["system"]))
print("%.2f (%.2f)" % (statistics.median(wall), statistics.median(cpu)))
EOF
}

printf '| picture | standard | ffmpeg best PSNR (q, settings) | ours PSNR | gain | ffmpeg SSIM | ours SSIM | bytes | time ratio (CPU) |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for bmp in "$dir"/*.bmp "$work/card.bmp"; do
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
        read -r ours ours_ssim <<<"$(luma_quality "$work/ours.m2v" $width "$height" "$source.yuv")"
        bytes=$(stat -c %s "$work/ours.m2v")
        read -r theirs theirs_ssim q settings <<<"$(ffmpeg_best "$source.yuv" $width "$height")"
        ratio=-
        if [ "$rounds" -gt 0 ]; then
            ratio=$(time_ratio "$bench encode $work/$standard.par $source $budget $work/timed.m2v" \
                "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s ${width}x$height -i $source.yuv -c:v mpeg2video -frames:v 1 $work/ff1.m2v")
        fi
        gain=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%+.2f", a - b }')
        printf '| %s | %s | %.2f (q %s, %s) | %.2f | %s | %s | %s | %s | %s |\n' "$name" "$standard" "$theirs" "$q" \
            "$settings" "$ours" "$gain" "$theirs_ssim" "$ours_ssim" "$bytes" "$ratio"
    done
done
