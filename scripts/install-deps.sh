#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Works as root, or through sudo for a normal user. Quiet when all is present.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev
  nlohmann-json3-dev libexpected-dev libbrotli-dev unicode-data python3-idna libenchant-2-dev
  brotli imagemagick python3 file
  bubblewrap xdg-dbus-proxy
  gettext
)
# The URL host steps' Unicode tables are generated from unicode-data's character database and
# python3-idna's copy of the UTS #46 mapping table. Enchant's headers: the backend asks it which
# spelling dictionaries are installed.
# The web process sandbox (bubblewrap, xdg-dbus-proxy) is in the build group: the program
# cannot show a page without it. Running without a display needs a virtual X server and the
# tools that find and photograph the window; the web client is https (the system's trusted
# authorities); the libav plug-in plays H.264 lecture videos; the French and English
# dictionaries are the spell checker's.
# The package checks need Debian's linters; the installed-package test makes a Debian root
# (mmdebstrap), a test certificate (openssl) and an H.264 video (GStreamer's x264 encoder).
# The page-size tests run the window under a compositing window manager (xfwm4) and a headless
# Wayland compositor (weston); the spelling test needs the French dictionary. Debian's desktop
# portal is there because every GNOME desktop has it and start-up must not wait on it.
run_packages=(xvfb xauth x11-utils xdotool imagemagick ca-certificates gstreamer1.0-libav
  hunspell-fr hunspell-en-us)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils xdotool webkit2gtk-driver
  dbus-x11 python3 imagemagick iproute2 util-linux bubblewrap xdg-dbus-proxy
  dbus at-spi2-core python3-gi gir1.2-atspi-2.0
  openssl ca-certificates
  lintian desktop-file-utils appstream
  mmdebstrap gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  hunspell-fr hunspell-en-us xfwm4 weston
  xdg-desktop-portal xdg-desktop-portal-gtk
)
# The Windows build: cross-compiled with mingw-w64, tested under wine on a virtual X display.
# dpkg-dev fetches the sources of the libraries that are cross-built; googletest brings
# GoogleTest's sources; nsis builds the installer; gdb reads the program's debug link.
windows_packages=(
  cmake ninja-build pkg-config g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nlohmann-json3-dev libexpected-dev googletest brotli imagemagick dpkg-dev
  unicode-data python3-idna
  wine wine64 xvfb xauth x11-utils xdotool python3 nsis gdb
)

extra_packages=()
case "${1:-build}" in
  build) wanted=("${build_packages[@]}" xvfb xauth x11-utils) ;;
  run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  # The real-application phase runs Debian's Chromium beside the shell; certutil gives its
  # fresh profile the test's certificate authority.
  bench) wanted=("${build_packages[@]}" "${test_packages[@]}" libbenchmark-dev chromium
                 libnss3-tools) ;;
  # Fault finding: the fuzz targets (clang's libFuzzer) and valgrind for the program.
  fuzz) wanted=("${build_packages[@]}" "${test_packages[@]}" clang-14 libclang-rt-14-dev valgrind) ;;
  windows) wanted=("${windows_packages[@]}") ;;
  *) echo "usage: $0 [build|run|test|bench|fuzz|windows]" >&2; exit 2 ;;
esac
wanted+=("${extra_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
