#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; installs nothing
# when all of them are present.
set -euo pipefail
# fonts-dejavu-extra has DejaVu Sans Condensed, the dialogs' font; without
# fonts-wqy-microhei the Chinese About item of the dialog's context menu
# has no glyphs. libmpeg2-4-dev decodes logo streams for the previews and
# for `insignio-image extract` (a decoder only); libavcodec-dev checks every
# slice of those streams (only its decoder is used). libpng-dev reads and writes
# PNG pictures (logos in, previews out); libjpeg62-turbo-dev reads JPEG pictures.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev ffmpeg xvfb xauth fonts-dejavu-extra fonts-wqy-microhei
          libmpeg2-4-dev libavcodec-dev libpng-dev libjpeg62-turbo-dev)
packages+=(qt6-l10n-tools qt6-translations-l10n)
# Packaging and its checks: dpkg-dev (dpkg-shlibdeps computes the package's
# dependencies), file (CPack finds the programs to pass it), lintian (checks
# the .deb), desktop-file-utils (desktop-file-validate checks the desktop
# entry), man-db (renders the manual pages with their warnings),
# librsvg2-bin (rsvg-convert renders the scalable icon as desktops do),
# shared-mime-info (update-mime-database reads the images' file type).
packages+=(dpkg-dev file lintian desktop-file-utils man-db librsvg2-bin shared-mime-info)
# The fuzz targets (scripts/fuzz.sh, run by the test command): clang and its
# libFuzzer and sanitizer runtimes (libclang-rt-14-dev).
packages+=(clang libclang-rt-14-dev)
# Speed measurement (scripts/measure-speed.sh): hyperfine times whole
# processes; imagemagick and ukui-wallpapers make its photographs
# (scripts/sample-photos.sh).
packages+=(hyperfine imagemagick ukui-wallpapers)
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
