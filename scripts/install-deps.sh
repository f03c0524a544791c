#!/usr/bin/env bash
# Installs the Debian packages Insignio needs; installs nothing when all of
# them are present.
#   scripts/install-deps.sh          what building and running the programs
#                                    need (the demo uses this)
#   scripts/install-deps.sh --test   that, and what the test command adds
# One package a line, each with the reason it is there.
set -euo pipefail
case "${1:-}" in
  "") with_tests=0 ;;
  --test) with_tests=1 ;;
  *) echo "usage: scripts/install-deps.sh [--test]" >&2; exit 2 ;;
esac

build_and_run=(
  # The compiler and the build; pkgconf finds libmpeg2 and libavcodec.
  g++
  cmake
  ninja-build
  pkgconf
  # The dialog window (Qt 6 Widgets; its platform plugins come with it).
  qt6-base-dev
  # lrelease turns the window's translations into .qm files at build time.
  qt6-l10n-tools
  # Logo streams decoded for the previews and `insignio-image extract`
  # (a decoder only).
  libmpeg2-4-dev
  # Every slice of those streams checked by insignio-slice-check (only the
  # decoder is used).
  libavcodec-dev
  libavutil-dev
  # PNG pictures read and written (logos in, previews out).
  libpng-dev
  # JPEG pictures read.
  libjpeg62-turbo-dev
  # GIF, TIFF and WebP pictures read.
  libgif-dev
  libtiff-dev
  libwebp-dev
  # DejaVu Sans Condensed, the dialog's font.
  fonts-dejavu-extra
  # Qt's own Russian for its dialogs (the file dialog, standard buttons)
  # in the Russian window.
  qt6-translations-l10n
)

tests=(
  # The unit tests and the benchmarks.
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  # Every stream a test makes is decoded with `ffmpeg -xerror`; the speed
  # peer of scripts/measure-speed.sh.
  ffmpeg
  # The dialog's tests in a real window on a virtual X server.
  xvfb
  xauth
  # The Windows-1251 console test makes its ru_RU.CP1251 locale with
  # localedef from this package's sources.
  locales
  # ImageMagick reads the test pictures the readers are compared with, and
  # makes the speed measurement's photographs (scripts/sample-photos.sh) from
  # ukui-wallpapers.
  imagemagick
  ukui-wallpapers
  # Packaging and its checks: dpkg-dev (dpkg-shlibdeps computes the
  # package's dependencies), file (CPack finds the programs to pass it),
  # lintian (checks the .deb), desktop-file-utils (desktop-file-validate
  # checks the desktop entry), man-db (renders the manual pages with their
  # warnings), librsvg2-bin (rsvg-convert renders the scalable icon as
  # desktops do), shared-mime-info (update-mime-database reads the images'
  # file type).
  dpkg-dev
  file
  lintian
  desktop-file-utils
  man-db
  librsvg2-bin
  shared-mime-info
  # The fuzz targets (scripts/fuzz.sh, run by the test command): clang and
  # its libFuzzer and sanitizer runtimes.
  clang
  libclang-rt-14-dev
  # Speed measurement (scripts/measure-speed.sh) times whole processes.
  hyperfine
)

packages=("${build_and_run[@]}")
if ((with_tests)); then
  packages+=("${tests[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
