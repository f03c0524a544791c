#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then builds
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit
# tests there. Also builds the Debian package and checks it, and builds
# without the dialog window (no Qt) and runs the console tests there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# A compiler cache, where one is installed, makes repeated runs much shorter.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSIGNIO_WERROR=ON "${launcher[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# --- Debian package: built from the build folder; its files are all there,
# and lintian finds no error (its warnings are shown).
rm -f build/insignio_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/insignio_*.deb)
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for file in ./usr/bin/insignio ./usr/bin/insignio-encode ./usr/bin/insignio-image \
            "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/insignio/insignio-dialog.so" \
            "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/insignio/insignio-slice-check" \
            ./usr/share/insignio/pal.par ./usr/share/insignio/ntsc.par \
            ./usr/share/insignio/translations/insignio_ru.qm ./usr/share/insignio/translations/insignio_en.qm \
            ./usr/share/man/man1/insignio.1.gz ./usr/share/man/man1/insignio-encode.1.gz \
            ./usr/share/man/man1/insignio-image.1.gz ./usr/share/applications/insignio.desktop \
            ./usr/share/icons/hicolor/scalable/apps/insignio.svg \
            ./usr/share/icons/hicolor/48x48/apps/insignio.png ./usr/share/mime/packages/insignio.xml \
            ./usr/share/bash-completion/completions/insignio \
            ./usr/share/bash-completion/completions/insignio-encode \
            ./usr/share/bash-completion/completions/insignio-image \
            ./usr/share/doc/insignio/copyright ./usr/share/doc/insignio/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || { echo "$deb lacks $file" >&2; exit 1; }
done
dpkg-deb --field "$deb" Package Version Maintainer Section Depends
lintian --fail-on error "$deb"
# The package needs no maintainer scripts (file triggers of other packages
# update the MIME and desktop databases; the dialog module needs no ldconfig).
if dpkg-deb --info "$deb" | grep -qE '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(preinst|postinst|prerm|postrm) '; then
  echo "$deb has maintainer scripts" >&2; exit 1
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DINSIGNIO_WERROR=ON \
      -DINSIGNIO_SANITIZE=ON -DINSIGNIO_BENCH=OFF "${launcher[@]}"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

# --- Without the dialog window: a build that must never look for Qt (finding
# it is turned into an error), with its programs and the end-to-end tests of
# the programs that the split touches (the encoder's own are left out).
cmake -S . -B build-nogui -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSIGNIO_WERROR=ON \
      -DINSIGNIO_GUI=OFF -DINSIGNIO_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON "${launcher[@]}"
console_tests=$(ctest --test-dir build-nogui -N -L e2e -E '^encoder_' | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build build-nogui -j "$jobs" -t insignio insignio-encode insignio-image $console_tests
ctest --test-dir build-nogui --output-on-failure -j "$jobs" -L e2e -E '^encoder_'

# --- Fuzzing smoke: every libFuzzer target of fuzz/ for a short time (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer); a crash, hang, leak or broken
# property fails the test command. Open findings (fuzz/findings/) are replayed
# and named. Longer runs: scripts/fuzz.sh SECONDS.
bash scripts/fuzz.sh "${FUZZ_SMOKE_SECONDS:-20}"
