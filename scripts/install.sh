#!/usr/bin/env bash
# Installs what building, running and testing Trelvik needs on Debian.
# Safe to run again: packages already present are skipped, npm modules are reused.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgeographiclib-dev
  clang-format
  clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libgl-dev
  fonts-ipafont-gothic tzdata
  xvfb xauth xdotool x11-utils imagemagick
  openbox xfwm4 xfconf dbus-daemon
  locales
  chromium firefox-esr
  libcpp-httplib-dev
  gpsd gpsd-clients python3-gps
  gpsbabel libxml2-utils time
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 socat
)
# Node.js brings npm; a machine that has Node.js from elsewhere keeps it.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale that writes numbers with a decimal comma: the test that the position file's numbers
# never follow the user's locale needs one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
# The Windows programs are tested under Wine in a Japanese locale, so that the system's ANSI
# code page is 932 as on a Japanese Windows.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi

# Browser tests and the map library for the pages (never fetched at run time).
if [ -f "$here/web/package.json" ]; then
  (cd "$here/web" && { [ -d node_modules ] && npm ls >/dev/null 2>&1 || npm ci --no-audit --no-fund --loglevel=error; })
fi
