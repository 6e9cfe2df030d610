#!/usr/bin/env bash
# Cross-builds the compiled library of the Windows build (brotli) from Debian's own source
# package into <build>/deps/prefix. Skips the work when that prefix already holds the same
# source version, so reruns in one build folder are quick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build-windows}
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
deps=$build_dir/deps
prefix=$deps/prefix
host=x86_64-w64-mingw32
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
sources=(brotli)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# A fresh machine has no source entries: copy every binary entry as a source entry.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "Adding deb-src entries beside the deb ones" >&2
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" | "${sudo[@]}" tee "/etc/apt/sources.list.d/torvanel-src-$(basename "$f")" >/dev/null
  done
  if [ -s /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo[@]}" tee /etc/apt/sources.list.d/torvanel-src.list >/dev/null
  fi
  "${sudo[@]}" apt-get update -qq
fi

# The cache key: every source version on offer. Which one is fetched is decided below.
offered=""
for name in "${sources[@]}"; do
  list=$(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -rV | tr '\n' ' ')
  [ -n "$list" ] || { echo "no source package $name" >&2; exit 1; }
  offered+="$name=$list; "
done
if [ -f "$prefix/.sources" ] && [ "$(cat "$prefix/.sources")" = "$offered" ]; then
  exit 0
fi

echo "Cross-building brotli for Windows" >&2
rm -rf "$deps"
mkdir -p "$deps/src" "$prefix"
cd "$deps/src"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
fetch() {  # fetch NAME [dpkg-source options]: the newest source the mirrors serve, unpacked
  local name=$1
  shift
  # A security mirror may list a version whose source it does not serve (brotli's); the
  # release's own source is taken then.
  apt-get source -qq --download-only "$name" >/dev/null 2>&1 ||
    apt-get source -qq --download-only "$name/$codename" >/dev/null
  dpkg-source "$@" -x "$(ls -t "$name"_*.dsc | head -1)" >/dev/null
}
fetch brotli
ls -d ./*/ | sed 's|^|  |' >&2

(
  cd brotli-*/
  cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBROTLI_DISABLE_TESTS=ON >/dev/null
  cmake --build build >/dev/null
  cmake --install build >/dev/null
)
echo "$offered" > "$prefix/.sources"
