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
  dpkg-dev debian-archive-keyring curl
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

# The Windows programs' page server is built from the single-header cpp-httplib. Debian packages
# it for Linux only as a shared library, so its source package (with Debian's patches applied,
# security fixes among them) is unpacked into third_party/, which git ignores. Pinned to the
# version the Linux build links; apt checks it against the archive's signed Release file.
httplib_version=0.11.4+ds-1+deb12u1
httplib_dir="$here/third_party/cpp-httplib-src"
if ! grep -qxF "$httplib_version" "$httplib_dir/.trelvik-version" 2>/dev/null; then
  apt_dir="$(mktemp -d /tmp/trelvik-deb-src-XXXXXX)"
  trap 'rm -rf "$apt_dir"' EXIT
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/unpack"
  cat >"$apt_dir/deb-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  # Lists and caches of their own: the system's package lists stay as they are.
  apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o APT::Sandbox::User=root)
  apt-get "${apt_options[@]}" update -qq
  (cd "$apt_dir/unpack" && apt-get "${apt_options[@]}" source -qq "cpp-httplib=$httplib_version")
  unpacked="$apt_dir/unpack/cpp-httplib-${httplib_version%%-*}"
  # dpkg-source applies debian/patches while unpacking; a header without them is not the one
  # Debian ships, so stop here rather than build the server from it.
  [ -s "$unpacked/debian/patches/series" ] || {
    echo "cpp-httplib $httplib_version: no Debian patch list in the source package" >&2
    exit 1
  }
  while read -r patch; do
    [ -n "$patch" ] || continue
    grep -qxF "$patch" "$unpacked/.pc/applied-patches" 2>/dev/null || {
      echo "cpp-httplib $httplib_version: Debian patch $patch was not applied" >&2
      exit 1
    }
  done <"$unpacked/debian/patches/series"
  grep -qF "CPPHTTPLIB_VERSION \"${httplib_version%%+*}\"" "$unpacked/httplib.h" || {
    echo "cpp-httplib $httplib_version: httplib.h is not version ${httplib_version%%+*}" >&2
    exit 1
  }
  rm -rf "$httplib_dir"
  mkdir -p "$httplib_dir"
  cp "$unpacked/httplib.h" "$unpacked/LICENSE" "$httplib_dir/"
  echo "$httplib_version" >"$httplib_dir/.trelvik-version"
  rm -rf "$apt_dir"
  trap - EXIT
fi

# Browser tests and the map library for the pages (never fetched at run time).
if [ -f "$here/web/package.json" ]; then
  (cd "$here/web" && { [ -d node_modules ] && npm ls >/dev/null 2>&1 || npm ci --no-audit --no-fund --loglevel=error; })
fi
