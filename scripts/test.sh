#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, in the
# everyday build (RelWithDebInfo) and in a Release build, and the unit tests
# again at each lower processor level for the kernels; then builds again
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit
# tests there. Also builds the Debian package and checks it, builds without
# the dialog window (no Qt) and runs the console tests there, and runs every
# fuzz target for a short time. A failing suite does not stop the others; the
# script names the tests that skipped themselves (GoogleTest's GTEST_SKIP),
# ends with one line "N passed, M failed" (each ctest test, the package check
# and each fuzz target that ran clean count one; a failed build one failure)
# and fails when M is not 0.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bash scripts/install-deps.sh --test || exit 1
jobs=$(nproc)
# A compiler cache, where one is installed, makes repeated runs much shorter.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

passed=0
failed=0
skipped_tests=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# A step that counts as one: NAME COMMAND...
count_step() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "test.sh: $name FAILED"
  fi
}

# Configures and builds DIR: DIR CMAKE_OPTIONS... A failed build counts as
# one failure, and its tests are not run.
build() {
  local dir=$1
  shift
  if cmake -S . -B "$dir" -G Ninja "$@" "${launcher[@]}" && cmake --build "$dir" -j "$jobs"; then
    return 0
  fi
  failed=$((failed + 1))
  echo "test.sh: the build in $dir FAILED; its tests are not run"
  return 1
}

# ctest in DIR with ARGS...: each test counts; tests that skipped themselves
# (GoogleTest's SKIPPED) are named at the end.
run_ctest() {
  local dir=$1
  shift
  local junit
  junit="$logs/$(basename "$dir").xml"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$junit" \
        --test-output-size-passed 10000000 "$@" | tee "$logs/ctest.log"
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest.log" | tail -n 1)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    failed=$((failed + 1))
    echo "test.sh: ctest in $dir ran no tests"
  fi
  local name
  while read -r name; do
    [[ -n $name ]] && skipped_tests+=("$dir: $name")
  done < <(grep -oE '\[  SKIPPED \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+' "$junit" 2>/dev/null | sed 's/^.*\] //' | sort -u)
}

if build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSIGNIO_WERROR=ON -DINSIGNIO_TESTS=ON -DINSIGNIO_BENCH=ON; then
  run_ctest build
  everyday_built=1
else
  everyday_built=0
fi

# --- The unit tests of the layers that run the encoder's kernels again, with
# the kernels forced to each lower processor level this machine has
# (INSIGNIO_CPU), so that the slower fast variants and the plain references
# run here too. The kernel checker is left out: it checks every variant the
# machine can run whatever the level.
cpu_flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
lower_levels=()
for level in avx2:avx avx:sse2 sse2:plain; do
  if grep -qw "${level%%:*}" <<<"$cpu_flags"; then
    lower_levels+=("${level##*:}")
  fi
done
if ((everyday_built)); then
  for level in "${lower_levels[@]}"; do
    echo "Unit tests with the kernels at level $level"
    INSIGNIO_CPU=$level run_ctest build -L unit -R '^(encoder|logo|app|dialog)_' -E '^encoder_test_fast_kernels$'
  done
fi

# --- The Release build (-O3), as a user's `cmake -DCMAKE_BUILD_TYPE=Release`
# makes it, with every test.
if build build-release -DCMAKE_BUILD_TYPE=Release -DINSIGNIO_WERROR=ON -DINSIGNIO_TESTS=ON -DINSIGNIO_BENCH=OFF; then
  run_ctest build-release
fi

# --- Debian package: built from the everyday build folder; its files are
# all there, and lintian finds no error (its warnings are shown).
check_package() {
  rm -f build/insignio_*.deb
  (cd build && cpack -G DEB) || return 1
  local deb contents file
  deb=$(ls build/insignio_*.deb) || return 1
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
    grep -qxF "$file" <<<"$contents" || { echo "$deb lacks $file" >&2; return 1; }
  done
  dpkg-deb --field "$deb" Package Version Maintainer Section Depends
  lintian --fail-on error "$deb" || return 1
  # The package needs no maintainer scripts (file triggers of other packages
  # update the MIME and desktop databases; the dialog module needs no ldconfig).
  if dpkg-deb --info "$deb" | grep -qE '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(preinst|postinst|prerm|postrm) '; then
    echo "$deb has maintainer scripts" >&2
    return 1
  fi
}
if ((everyday_built)); then
  count_step "the Debian package check" check_package
fi

if build build-asan -DCMAKE_BUILD_TYPE=Debug -DINSIGNIO_WERROR=ON -DINSIGNIO_TESTS=ON \
         -DINSIGNIO_SANITIZE=ON -DINSIGNIO_BENCH=OFF; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -L unit
fi

# --- Without the dialog window: a build that must never look for Qt (finding
# it is turned into an error), with its programs and the end-to-end tests of
# the programs that the split touches (the encoder's own are left out).
nogui_build() {
  cmake -S . -B build-nogui -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSIGNIO_WERROR=ON -DINSIGNIO_TESTS=ON \
        -DINSIGNIO_GUI=OFF -DINSIGNIO_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON "${launcher[@]}" || return 1
  local console_tests
  console_tests=$(ctest --test-dir build-nogui -N -L e2e -E '^encoder_' | sed -n 's/^ *Test *#[0-9]*: //p')
  # shellcheck disable=SC2086  # one target per word
  cmake --build build-nogui -j "$jobs" -t insignio insignio-encode insignio-image $console_tests
}
if nogui_build; then
  run_ctest build-nogui -L e2e -E '^encoder_'
else
  failed=$((failed + 1))
  echo "test.sh: the build in build-nogui FAILED; its tests are not run"
fi

# --- Fuzzing smoke: every libFuzzer target of fuzz/ for a short time (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer); a crash, hang, leak or broken
# property fails the test command. Open findings (fuzz/findings/) are replayed
# and named. Longer runs: scripts/fuzz.sh SECONDS. Each target that ran clean
# counts as passed; a failed run counts as one failure.
bash scripts/fuzz.sh "${FUZZ_SMOKE_SECONDS:-20}" | tee "$logs/fuzz.log"
fuzz_status=${PIPESTATUS[0]}
passed=$((passed + $(grep -c ': .* no crash, hang or leak$' "$logs/fuzz.log")))
if ((fuzz_status != 0)); then
  failed=$((failed + 1))
  echo "test.sh: the fuzzing smoke FAILED"
fi

for name in "${skipped_tests[@]}"; do
  echo "test.sh: a test skipped itself: $name"
done
echo "$passed passed, $failed failed"
((failed == 0))
