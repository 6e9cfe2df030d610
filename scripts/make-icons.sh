#!/usr/bin/env bash
# Draws the program's icon and writes the installer icon set into icons/.
# Run by hand when the icon changes; the build only reads icons/32x32.png.
set -euo pipefail
cd "$(dirname "$0")/../icons"

draw() {  # draw SIZE OUTPUT: a violet rounded square with a white "T" and a dot.
  local s=$1 out=$2
  convert -size "${s}x${s}" xc:none \
    -fill '#6c5ce7' -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $((s * 22 / 100)),$((s * 22 / 100))" \
    -fill white \
    -draw "rectangle $((s * 22 / 100)),$((s * 24 / 100)) $((s * 78 / 100 - 1)),$((s * 38 / 100 - 1))" \
    -draw "rectangle $((s * 43 / 100)),$((s * 24 / 100)) $((s * 57 / 100 - 1)),$((s * 78 / 100 - 1))" \
    -draw "circle $((s * 72 / 100)),$((s * 70 / 100)) $((s * 72 / 100)),$((s * 78 / 100))" \
    -define png:color-type=6 "PNG32:$out"
}

draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
for s in 16 24 48 64 512; do draw "$s" "/tmp/torvanel-icon-$s.png"; done
convert /tmp/torvanel-icon-16.png /tmp/torvanel-icon-24.png 32x32.png \
  /tmp/torvanel-icon-48.png /tmp/torvanel-icon-64.png 128x128@2x.png icon.ico

# icns: "icns", total length, then (type, length, PNG) entries; all lengths big-endian.
python3 - <<'PY'
import struct
entries = [(b"icp5", "32x32.png"), (b"ic07", "128x128.png"), (b"ic08", "128x128@2x.png"),
           (b"ic09", "/tmp/torvanel-icon-512.png")]
body = b""
for kind, path in entries:
    data = open(path, "rb").read()
    body += kind + struct.pack(">I", len(data) + 8) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
rm -f /tmp/torvanel-icon-*.png
