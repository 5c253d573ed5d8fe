#!/usr/bin/env bash
# Installs what is missing, builds the programs and the pages (not the tests or the benchmarks)
# and starts the program. Without a display the window
# opens on a virtual one (Xvfb), so the program still runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVIK_TESTS=OFF \
  -DTRELVIK_BENCH=OFF
cmake --build build -j "$(nproc)"
if [ -x build/bin/trelvik ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting on a virtual display (Xvfb)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/bin/trelvik "$@"
  fi
  exec build/bin/trelvik "$@"
fi
echo "The desktop program is not built yet; starting the headless runner instead."
exec build/bin/trelvik-headless "$@"
