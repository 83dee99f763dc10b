"""Reads the animated GIF files the headless tool writes, with nothing but the standard library:
each frame composed on the picture as a viewer shows it, with its delay."""
import struct


def _lzw(data, min_size, count):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = [bytes([i]) for i in range(clear)] + [b"", b""]
    size, out, previous = min_size + 1, bytearray(), None
    bits = value = 0
    for byte in data:
        value |= byte << bits
        bits += 8
        while bits >= size:
            code, value, bits = value & ((1 << size) - 1), value >> size, bits - size
            if code == clear:
                table, size, previous = table[:end + 1], min_size + 1, None
                continue
            if code == end:
                return bytes(out[:count])
            if previous is None:
                entry = table[code]
            elif code < len(table):
                entry = table[code]
                table.append(previous + entry[:1])
            elif code == len(table):
                entry = previous + previous[:1]
                table.append(entry)
            else:
                raise ValueError("bad LZW code")
            out += entry
            previous = entry
            if len(table) == 1 << size and size < 12:
                size += 1
    raise ValueError("LZW data without its end")


class Gif:
    """width, height, palette, frames: a list of (pixels, delay in hundredths) where pixels are
    the whole picture's colour indices after the frame, row after row."""

    def __init__(self, path):
        with open(path, "rb") as file:
            data = file.read()
        if data[:6] != b"GIF89a":
            raise ValueError(f"{path}: no GIF89a signature")
        self.width, self.height, flags, self.background, _ = struct.unpack("<HHBBB", data[6:13])
        pos = 13
        self.palette = []
        if flags & 0x80:
            n = 2 << (flags & 7)
            self.palette = [tuple(data[pos + 3 * i:pos + 3 * i + 3]) for i in range(n)]
            pos += 3 * n
        canvas = bytearray(self.width * self.height)
        self.frames, self.loops, delay, transparent = [], False, 0, None
        while True:
            kind = data[pos]
            pos += 1
            if kind == 0x3B:
                break
            if kind == 0x21:
                label = data[pos]
                pos += 1
                blocks = []
                while data[pos]:
                    blocks.append(data[pos + 1:pos + 1 + data[pos]])
                    pos += 1 + data[pos]
                pos += 1
                if label == 0xF9:
                    delay = struct.unpack("<H", blocks[0][1:3])[0]
                    transparent = blocks[0][3] if blocks[0][0] & 1 else None
                elif label == 0xFF and blocks[0] == b"NETSCAPE2.0":
                    self.loops = True
            elif kind == 0x2C:
                left, top, w, h, image_flags = struct.unpack("<HHHHB", data[pos:pos + 9])
                pos += 9
                if image_flags & 0xC0:
                    raise ValueError("local palettes and interlace are not read here")
                min_size = data[pos]
                pos += 1
                lzw = bytearray()
                while data[pos]:
                    lzw += data[pos + 1:pos + 1 + data[pos]]
                    pos += 1 + data[pos]
                pos += 1
                if left + w > self.width or top + h > self.height:
                    raise ValueError("a frame outside the picture")
                pixels = _lzw(lzw, min_size, w * h)
                for y in range(h):
                    start = (top + y) * self.width + left
                    row = pixels[y * w:(y + 1) * w]
                    if transparent is None:
                        canvas[start:start + w] = row
                    else:
                        for x, index in enumerate(row):
                            if index != transparent:
                                canvas[start + x] = index
                self.frames.append((bytes(canvas), delay))
                delay, transparent = 0, None
            else:
                raise ValueError(f"{path}: unknown block {kind:#x}")
        if pos != len(data):
            raise ValueError(f"{path}: {len(data) - pos} bytes after the end")

    def frame_at(self, hundredths):
        """The picture shown at a time from the start."""
        at = 0
        for pixels, delay in self.frames:
            at += delay
            if hundredths < at:
                return pixels
        return self.frames[-1][0]
