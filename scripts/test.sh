#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full suite, the Debian
# package, the Windows programs' tests under Wine, then the core suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the serial port and receive path under
# ThreadSanitizer, and a short run of each fuzzer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install.sh --tests
jobs=$(nproc)

# The tests and benchmarks are asked for by name: a build folder that scripts/run.sh configured
# without them has them back.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVIK_WERROR=ON \
  -DTRELVIK_TESTS=ON -DTRELVIK_BENCH=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 900)
# The Debian package: lintian, the desktop entry and AppStream checks, and a run of the program
# unpacked from it with the files going to the XDG folders.
bash scripts/test_package.sh build

# The Windows programs: cross-built with mingw-w64, their tests and a receiver run and a replay
# under Wine (the replay is compared with the Linux program's, so it comes after that build).
bash scripts/test_windows.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELVIK_WERROR=ON \
  -DTRELVIK_GUI=OFF -DTRELVIK_BENCH=OFF -DTRELVIK_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 900 -LE 'tree|web')

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELVIK_WERROR=ON \
  -DTRELVIK_GUI=OFF -DTRELVIK_BENCH=OFF -DTRELVIK_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target test_sources test_app test_pipeline
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" --timeout 900 -R 'SerialPort|Threads')
# The fuzzers, 20 seconds each, on a copy of their starting corpus: any crash fails the run.
bash tests/fuzz/run_fuzzers.sh 20 build-fuzz
echo "All tests passed."
