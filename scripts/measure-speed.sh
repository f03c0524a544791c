#!/usr/bin/env bash
# Whole-process speed of convert-only mode, side by side with ffmpeg in one
# run: `insignio -c` on a detailed 720 x 576 photograph (8 attempts of the
# logo loop) and on an easy one (1 attempt), each against one ffmpeg process
# that encodes one MPEG-2 frame of the same bitmap. hyperfine runs the four
# commands in turn, ROUNDS times over (so that the load of the machine falls
# on all of them alike); each figure is the median of the rounds' medians.
# Prints each ratio with its goal, and the attempts the loop took, counted by
# running the same falling bit rates through insignio-encode (whose last
# stream must be byte for byte the one insignio wrote).
#
#   scripts/measure-speed.sh [BUILD_DIR] [ROUNDS] [RUNS_PER_ROUND]
#
# BUILD_DIR (default build) must hold bin/insignio, bin/insignio-encode and
# bin/pal.par. Set INSIGNIO_PHOTOS to a folder made by scripts/sample-photos.sh
# to reuse its pictures (the benchmarks read them from there too). Needs
# hyperfine, ffmpeg, ImageMagick and ukui-wallpapers.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
rounds=${2:-5}
runs=${3:-5}
insignio=$build/bin/insignio
encode=$build/bin/insignio-encode
parameters=$build/bin/pal.par
for file in "$insignio" "$encode" "$parameters"; do
  [[ -e $file ]] || { echo "measure-speed.sh: $file is missing (build the programs first)" >&2; exit 2; }
done
for program in hyperfine ffmpeg convert; do
  command -v "$program" >/dev/null || { echo "measure-speed.sh: $program is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/measure-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
photos=${INSIGNIO_PHOTOS:-$work/photos}
[[ -n ${INSIGNIO_PHOTOS:-} ]] || "$source_dir/scripts/sample-photos.sh" "$photos"
pictures=(detailed easy)
for p in "${pictures[@]}"; do
  cp "$photos/$p.bmp" "$work/$p.bmp"
done

# The logo loop of convert-only mode: room 0x7800 less the 128-byte chunk
# header, 2048 bytes lower each attempt, bit rate 8 x target x 25 Hz.
room_budget=$((0x7800 - 128))
attempts_of() {
  local name=$1 dir=$work/loop-$1 target attempts=0
  mkdir -p "$dir"
  convert "$work/$name.bmp" "ppm:$dir/picture.ppm"
  for ((target = room_budget; target > 0; target -= 2048)); do
    attempts=$((attempts + 1))
    (cd "$dir" && "$encode" "$parameters" out.m2v picture $((target * 8 * 25)) >/dev/null 2>&1)
    (($(stat -c %s "$dir/out.m2v") <= room_budget)) && break
  done
  "$insignio" -c "$work/$name.bmp" >/dev/null 2>&1
  if ! cmp -s "$dir/out.m2v" "$work/$name.m2v"; then
    echo "measure-speed.sh: insignio's stream of $name.bmp is not the loop's last stream" >&2
    exit 1
  fi
  echo "$attempts"
}

for ((round = 1; round <= rounds; ++round)); do
  commands=()
  for p in "${pictures[@]}"; do
    commands+=(-n "insignio-$p" "$insignio -c $work/$p.bmp"
               -n "ffmpeg-$p" "ffmpeg -y -loglevel error -i $work/$p.bmp -c:v mpeg2video -frames:v 1 $work/ffmpeg-$p.m2v")
  done
  if ! hyperfine -N --style none --warmup 1 --runs "$runs" --export-csv "$work/round-$round.csv" "${commands[@]}" \
      >/dev/null 2>"$work/hyperfine.log"; then
    cat "$work/hyperfine.log" >&2
    exit 1
  fi
done

# COLUMN of COMMAND's line in every round (csv: command,mean,stddev,median,
# user,system,min,max; times in seconds), then the median of those values.
median_of() {
  local command=$1 column=$2
  for csv in "$work"/round-*.csv; do
    awk -F, -v c="$command" -v k="$column" '$1 == c { print (k == "cpu") ? $5 + $6 : $k }' "$csv"
  done | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "Whole process, $rounds rounds x $runs runs, medians (wall clock; CPU = user + system):"
for p in "${pictures[@]}"; do
  attempts=$(attempts_of "$p")
  goal=$([[ $p == detailed ]] && echo 0.25 || echo 0.125)
  awk -v p="$p" -v a="$attempts" -v g="$goal" \
      -v iw="$(median_of "insignio-$p" 4)" -v fw="$(median_of "ffmpeg-$p" 4)" \
      -v ic="$(median_of "insignio-$p" cpu)" -v fc="$(median_of "ffmpeg-$p" cpu)" 'BEGIN {
    printf "  %-8s (%d attempt%s): insignio %6.1f ms, ffmpeg %6.1f ms, ratio %.3f (goal <= %s, %s); CPU %5.1f / %5.1f ms, ratio %.3f\n",
      p, a, a == 1 ? "" : "s", 1000 * iw, 1000 * fw, iw / fw, g, iw / fw <= g ? "met" : "missed",
      1000 * ic, 1000 * fc, ic / fc }'
done
