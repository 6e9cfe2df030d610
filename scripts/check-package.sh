#!/usr/bin/env bash
# Checks the Debian package of a build folder the way Debian would: lintian on the .deb and its
# -dbgsym package (no error, no warning), desktop-file-validate on the desktop entry and
# appstreamcli on the AppStream file as installed, and the package's contents that no linter
# knows to ask for. Usage: scripts/check-package.sh [BUILD_DIR] (after `--target package`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
version=$(sed -n '1s/^torvanel-desktop (\([^)]*\)).*/\1/p' "$root/packaging/debian/changelog")
shopt -s nullglob
debs=("$build_dir"/torvanel-desktop_"$version"_*.deb)
ddebs=("$build_dir"/torvanel-desktop-dbgsym_"$version"_*.ddeb)
if [ ${#debs[@]} -ne 1 ] || [ ${#ddebs[@]} -ne 1 ]; then
  echo "expected one torvanel-desktop_${version}_*.deb and one -dbgsym .ddeb in $build_dir;" \
    "run: cmake --build $build_dir --target package" >&2
  exit 1
fi
deb=${debs[0]} ddeb=${ddebs[0]}
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
echo "== the package of a ${build_type:-multi-config} build in $build_dir"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# lintian reads a .ddeb as a .deb; overrides, if any ever become needed, live in the package.
echo "== lintian $(basename "$deb") $(basename "$ddeb")"
lintian --fail-on error,warning --display-info --info "$deb" "$ddeb" || fail "lintian"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "== desktop-file-validate"
for entry in "$tree"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry"
  [ -z "$out" ] || { echo "$out"; fail "desktop-file-validate says something about $entry"; }
done
echo "== appstreamcli validate --pedantic --no-net"
for meta in "$tree"/usr/share/metainfo/*.metainfo.xml; do
  appstreamcli validate --pedantic --no-net --explain "$meta" || fail "appstreamcli $meta"
done

echo "== contents"
# The icon at every size of the icons folder, each image the size its folder says.
for icon in "$tree"/usr/share/icons/hicolor/*/apps/torvanel-desktop.png; do
  folder=$(basename "$(dirname "$(dirname "$icon")")")
  side=${folder%%x*} scale=1
  [[ $folder == *@2 ]] && scale=2
  want="$((side * scale))x$((side * scale))"
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$icon")
  [ "$got" = "$want" ] || fail "$folder icon is $got"
done
expected=$(mktemp -d)
python3 "$root/packaging/icon_sizes.py" "$root/icons" "$expected" torvanel-desktop
want=$(cd "$expected" && ls | sort | tr '\n' ' ')
got=$(cd "$tree/usr/share/icons/hicolor" && ls | sort | tr '\n' ' ')
rm -rf "$expected"
[ "$want" = "$got" ] || fail "icon sizes: package has '$got', the icons folder gives '$want'"
# Each image of icon.ico, as ImageMagick reads it, is the installed icon of its size, pixel
# for pixel (the build decodes the .ico itself).
count=$(identify -format '%n\n' "$root/icons/icon.ico" | sed -n 1p)
for ((i = 0; i < count; i++)); do
  side=$(identify -format %w "$root/icons/icon.ico[$i]")
  differ=$(compare -metric AE "$root/icons/icon.ico[$i]" \
    "$tree/usr/share/icons/hicolor/${side}x${side}/apps/torvanel-desktop.png" null: 2>&1 || true)
  [ "$differ" = 0 ] || fail "the ${side}x${side} icon differs from icon.ico's ($differ pixels)"
done
# Stripped program; its debug symbols in the -dbgsym package under its build id.
[[ $(file -L "$tree/usr/bin/torvanel-desktop") == *", stripped"* ]] || fail "the program is not stripped"
build_id=$(readelf -n "$tree/usr/bin/torvanel-desktop" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
debug_file=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
debug_tree=$(mktemp -d)
dpkg-deb -x "$ddeb" "$debug_tree"
if [ ! -f "$debug_tree/$debug_file" ]; then
  fail "no debug file for build id $build_id in $(basename "$ddeb")"
elif ! readelf -S "$debug_tree/$debug_file" | grep -q ' \.debug_info '; then
  fail "the debug file of a ${build_type:-?} build holds no debug information"
fi
rm -rf "$debug_tree"
# Native changelog and machine-readable copyright.
changelog=$(zcat "$tree/usr/share/doc/torvanel-desktop/changelog.gz")
[[ $changelog == "torvanel-desktop ($version) "* ]] ||
  fail "changelog.gz does not start with $version"
[ "$(head -1 "$tree/usr/share/doc/torvanel-desktop/copyright")" = \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
  fail "copyright is not in the machine-readable format"
# Relations: libraries from dpkg-shlibdeps, the H.264 decoder and the dictionaries recommended.
[[ $(dpkg-deb -f "$deb" Depends) == *libwebkit2gtk-4.1-0* ]] || fail "Depends lacks libwebkit2gtk-4.1-0"
for recommended in gstreamer1.0-libav hunspell-fr hunspell-en-us; do
  [[ $(dpkg-deb -f "$deb" Recommends) == *"$recommended"* ]] || fail "Recommends lacks $recommended"
done

if [ $failed -ne 0 ]; then
  echo "package check: FAILED" >&2
  exit 1
fi
echo "package check: passed"
