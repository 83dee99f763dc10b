#!/usr/bin/env python3
"""The page's icons, made from a gallery picture: its middle square at its own pixels, and at
half that size, each pixel the first lit one of its 2x2 area, so that no 1-px line goes.

    python3 make_icons.py PICTURE.png OUT_DIRECTORY

Reads the gallery's pictures as they are written: 8-bit or narrower palette PNGs, not interlaced.
"""

import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def read(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"make_icons: {path} is not a PNG")
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if colour != 3 or depth > 8 or interlace:
                sys.exit(f"make_icons: {path} is not a plain palette PNG")
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - 1] if i else 0
            up = previous[i]
            corner = previous[i - 1] if i else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        per = 8 // depth
        rows.append([(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                     for x in range(width)])
        previous = line
    return rows, palette


def write(path, rows, palette):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 3, 0, 0, 0))
                  + chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(picture, directory):
    rows, palette = read(picture)
    side = min(len(rows), len(rows[0]))
    top, left = (len(rows) - side) // 2, (len(rows[0]) - side) // 2
    square = [row[left:left + side] for row in rows[top:top + side]]
    half = [[next((c for c in (square[y][x], square[y][x + 1], square[y + 1][x], square[y + 1][x + 1]) if c),
                  0) for x in range(0, side - 1, 2)] for y in range(0, side - 1, 2)]
    for icon in (square, half):
        write(f"{directory}/icon-{len(icon)}.png", icon, palette)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: python3 make_icons.py PICTURE.png OUT_DIRECTORY")
    main(sys.argv[1], sys.argv[2])
