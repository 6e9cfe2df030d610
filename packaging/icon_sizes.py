#!/usr/bin/env python3
"""Writes the program's icon at every size found in the icons folder as a hicolor theme tree.

The loose PNG files give their sizes; icon.icns and icon.ico hold more (16 to 512 pixels).
For each size the first source wins, in this order: a loose PNG (NxN.png, or NxN@2x.png for
the double-density directory), a PNG entry of the .icns, an entry of the .ico (PNG, or a
32-bit DIB turned into PNG here). Standard library only, so the build needs nothing more.

usage: icon_sizes.py ICONS_DIR OUT_DIR NAME
writes OUT_DIR/<N>x<N>[@2]/apps/NAME.png and nothing else.
"""

import os
import re
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def png_from_bgra(width, height, bgra_bottom_up):
    """A PNG (colour type 6) of a bottom-up BGRA pixel array."""
    stride = width * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(bgra_bottom_up[y * stride:(y + 1) * stride])
        row[0::4], row[2::4] = row[2::4], row[0::4]  # BGRA -> RGBA
        rows.append(b"\x00" + bytes(row))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (PNG_SIGNATURE + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def ico_entries(data):
    """(size, png bytes) of each image of an .ico file."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    for i in range(count):
        _, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[offset:offset + length]
        if image.startswith(PNG_SIGNATURE):
            width, height = png_size(image)
            yield width, image
            continue
        header_size, width, double_height, _, bits = struct.unpack_from("<IiiHH", image, 0)
        if bits != 32:
            raise ValueError(f"icon entry {i}: {bits}-bit images are not handled")
        height = double_height // 2  # the height counts the AND mask too
        pixels = image[header_size:header_size + width * height * 4]
        yield width, png_from_bgra(width, height, pixels)


def icns_entries(data):
    """(size, png bytes) of each PNG image of an .icns file."""
    if data[:4] != b"icns":
        raise ValueError("not an icns file")
    offset = 8
    while offset + 8 <= len(data):
        length = struct.unpack(">I", data[offset + 4:offset + 8])[0]
        if length < 8:
            raise ValueError("corrupt icns entry")
        body = data[offset + 8:offset + length]
        if body.startswith(PNG_SIGNATURE):
            yield png_size(body)[0], body
        offset += length


def main(icons_dir, out_dir, name):
    chosen = {}  # directory name -> png bytes
    for file in sorted(os.listdir(icons_dir)):
        match = re.fullmatch(r"(\d+)x(\d+)(@2x)?\.png", file)
        if match:
            with open(os.path.join(icons_dir, file), "rb") as f:
                data = f.read()
            side = int(match.group(1))
            scale = 2 if match.group(3) else 1
            if png_size(data) != (side * scale, side * scale):
                raise ValueError(f"{file} is {png_size(data)}, not what its name says")
            chosen[f"{side}x{side}" + ("@2" if scale == 2 else "")] = data
    for file, reader in (("icon.icns", icns_entries), ("icon.ico", ico_entries)):
        path = os.path.join(icons_dir, file)
        if os.path.exists(path):
            with open(path, "rb") as f:
                for side, data in reader(f.read()):
                    chosen.setdefault(f"{side}x{side}", data)
    # A double-density NxN@2 image is also the plain 2Nx2N one when nothing else gives it.
    for directory, data in list(chosen.items()):
        if directory.endswith("@2"):
            side = png_size(data)[0]
            chosen.setdefault(f"{side}x{side}", data)
    for directory, data in sorted(chosen.items()):
        target = os.path.join(out_dir, directory, "apps")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, name + ".png"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: icon_sizes.py ICONS_DIR OUT_DIR NAME")
    main(*sys.argv[1:])
