"""Reads the indexed PNG files the headless tool writes, with nothing but the standard library."""
import struct
import zlib


class Png:
    """An indexed PNG as the tool writes it: palette colour type, 1 to 8 bits a pixel."""

    def __init__(self, path):
        with open(path, "rb") as file:
            data = file.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError(f"{path}: no PNG signature")
        pos, idat, self.palette = 8, b"", []
        while True:
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
            if len(body) != length or zlib.crc32(kind + body) != crc:
                raise ValueError(f"{path}: chunk {kind!r} is damaged")
            pos += 12 + length
            if kind == b"IHDR":
                (self.width, self.height, depth, colour_type, _, _,
                 interlace) = struct.unpack(">IIBBBBB", body)
                if colour_type != 3 or depth not in (1, 2, 4, 8) or interlace:
                    raise ValueError(f"{path}: colour type {colour_type}, depth {depth}, "
                                     f"interlace {interlace} is not read here")
            elif kind == b"PLTE":
                self.palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
            elif kind == b"IDAT":
                idat += body
            elif kind == b"IEND":
                break
        if pos != len(data):
            raise ValueError(f"{path}: {len(data) - pos} bytes after IEND")
        self.pixels = self._decode(zlib.decompress(idat), depth)

    def _decode(self, raw, depth):
        stride = (self.width * depth + 7) // 8
        per_byte = 8 // depth
        mask = (1 << depth) - 1
        unpack = [bytes((b >> (8 - depth * (i + 1))) & mask for i in range(per_byte))
                  for b in range(256)]
        pixels, prior = bytearray(), bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            for i in range(stride):
                a = row[i - 1] if i else 0
                b, c = prior[i], (prior[i - 1] if i else 0)
                if kind == 1:
                    row[i] = (row[i] + a) & 255
                elif kind == 2:
                    row[i] = (row[i] + b) & 255
                elif kind == 3:
                    row[i] = (row[i] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            pixels += b"".join(unpack[v] for v in row)[:self.width]
            prior = row
        return bytes(pixels)

    def __getitem__(self, xy):
        x, y = xy
        return self.pixels[y * self.width + x]
