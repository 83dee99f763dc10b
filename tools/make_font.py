#!/usr/bin/env python3
"""Make services/graphics/font_data.cpp from Debian console fonts.

The glyphs are those of the "VGA" face of the console fonts in the Debian
package console-setup-linux (version 1.221, Debian 12). The fonts are PSF
files (PSF1 or PSF2, gzip-compressed) with a Unicode table; each code of code
page 866 is mapped to a Unicode code point and the glyph that the font's table
gives for that code point is taken.

This is not run by the build. To run it again:

    apt-get download console-setup-linux=1.221
    python3 tools/make_font.py console-setup-linux_1.221_all.deb

The argument may also be a directory: the root of an extracted package (one
that holds usr/share/consolefonts) or the consolefonts directory itself. The
output goes to services/graphics/font_data.cpp beside this tool unless -o is
given. What was missing or replaced is printed, and written into the output's
header comment.
"""

import argparse
import gzip
import hashlib
import io
import lzma
import os
import struct
import sys
import tarfile

PACKAGE = "console-setup-linux"
PACKAGE_VERSION = "1.221"
FONT_DIR = "usr/share/consolefonts"

# For each cell height: the font files to look in, in order. A code point is
# taken from the first file whose Unicode table has it. FullCyrSlav has every
# glyph of its charset drawn separately (the 256-glyph CyrSlav files merge
# look-alike characters, and some of those merged glyphs are wrong, e.g. a
# box-drawing piece for Cyrillic П). Its Cyrillic letters are drawn apart from
# the look-alike Latin ones (so the 8x8 and 8x14 А is not the same as A), and
# in its 8x8 font the box-drawing characters that mix single and double lines
# have thinner lines than the others; both are kept as the font has them.
# FullCyrSlav-VGA14 lacks eight box-drawing characters with mixed single and
# double lines; FullGreek-VGA14 has them, drawn on the same grid as
# FullCyrSlav-VGA14's other box-drawing glyphs.
SOURCES = {
    8: ["FullCyrSlav-VGA8.psf.gz"],
    14: ["FullCyrSlav-VGA14.psf.gz", "FullGreek-VGA14.psf.gz"],
    16: ["FullCyrSlav-VGA16.psf.gz"],
}

# Codes 1-31 show the usual pictographs of the PC character set rather than
# control characters; code 0x7F shows a house.
PICTOGRAPHS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = 0x2302

# Codes that are always blank.
BLANK_CODES = {0x00, 0xFF}

# Close look-alikes, tried (in all files) only when a code point itself is in
# none of the files.
ALTERNATES = {
    0x25BA: [0x25B6],  # ► black right-pointing pointer -> ▶ triangle
    0x25C4: [0x25C0],  # ◄ black left-pointing pointer -> ◀ triangle
    0x2219: [0x00B7],  # ∙ bullet operator -> · middle dot
    0x221F: [0x2514],  # ∟ right angle -> └
}


def code_point(code):
    """The Unicode code point that CP866 code `code` shows (None: blank)."""
    if code in BLANK_CODES:
        return None
    if code < 0x20:
        return ord(PICTOGRAPHS[code])
    if code == 0x7F:
        return HOUSE
    return ord(bytes([code]).decode("cp866"))


class Psf:
    """A PSF1 or PSF2 console font with its Unicode table."""

    def __init__(self, name, raw):
        self.name = name
        self.sha256 = hashlib.sha256(raw).hexdigest()
        data = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw
        self.table = {}  # code point -> glyph index (first glyph that lists it)
        if data[:2] == b"\x36\x04":
            mode, self.height = data[2], data[3]
            self.width = 8
            count = 512 if mode & 0x01 else 256
            has_table = bool(mode & 0x06)
            start, size = 4, self.height
            self.glyphs = [data[start + i * size:start + (i + 1) * size] for i in range(count)]
            if has_table:
                self._read_psf1_table(data, start + count * size, count)
        elif data[:4] == b"\x72\xb5\x4a\x86":
            _, _, header, flags, count, size, self.height, self.width = struct.unpack(
                "<8I", data[:32])
            start = header
            self.glyphs = [data[start + i * size:start + (i + 1) * size] for i in range(count)]
            if flags & 0x01:
                self._read_psf2_table(data, start + count * size, count)
        else:
            raise ValueError(f"{name}: not a PSF font")
        if not self.table:
            raise ValueError(f"{name}: the font has no Unicode table")

    def _add(self, cp, index):
        self.table.setdefault(cp, index)

    def _read_psf1_table(self, data, pos, count):
        for index in range(count):
            in_sequence = False
            while True:
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:  # the rest of the entry is sequences
                    in_sequence = True
                elif not in_sequence:
                    self._add(value, index)

    def _read_psf2_table(self, data, pos, count):
        for index in range(count):
            end = data.index(b"\xff", pos)
            entry = data[pos:end]
            pos = end + 1
            for ch in entry.split(b"\xfe")[0].decode("utf-8"):
                self._add(ord(ch), index)

    def glyph(self, cp):
        """The rows of the glyph for code point cp, or None."""
        index = self.table.get(cp)
        if index is None:
            return None
        return self.glyphs[index][:self.height]


def read_deb_member(deb_path, wanted):
    """The contents of files `wanted` (paths in the package) from a .deb."""
    with open(deb_path, "rb") as f:
        blob = f.read()
    if blob[:8] != b"!<arch>\n":
        raise ValueError(f"{deb_path}: not a .deb (ar) archive")
    pos = 8
    data_tar = None
    while pos + 60 <= len(blob):
        header = blob[pos:pos + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58].decode().strip())
        body = blob[pos + 60:pos + 60 + size]
        pos += 60 + size + (size & 1)
        if name.startswith("data.tar"):
            if name.endswith(".xz"):
                body = lzma.decompress(body)
            elif name.endswith(".gz"):
                body = gzip.decompress(body)
            elif name.endswith(".zst"):
                raise ValueError("data.tar.zst is not supported; extract the .deb "
                                 "with dpkg-deb -x and pass the directory")
            data_tar = body
    if data_tar is None:
        raise ValueError(f"{deb_path}: no data.tar member")
    out = {}
    with tarfile.open(fileobj=io.BytesIO(data_tar)) as tar:
        for member in tar.getmembers():
            path = member.name.lstrip("./")
            if path in wanted and member.isfile():
                out[path] = tar.extractfile(member).read()
    return out


def load_fonts(source):
    names = sorted({n for files in SOURCES.values() for n in files})
    paths = [f"{FONT_DIR}/{n}" for n in names]
    if os.path.isdir(source):
        base = source
        if os.path.isdir(os.path.join(source, FONT_DIR)):
            base = os.path.join(source, FONT_DIR)
        raw = {}
        for n, p in zip(names, paths):
            with open(os.path.join(base, n), "rb") as f:
                raw[p] = f.read()
    else:
        raw = read_deb_member(source, set(paths))
    fonts = {}
    for n, p in zip(names, paths):
        if p not in raw:
            raise ValueError(f"{p} is not in {source}")
        fonts[n] = Psf(n, raw[p])
    return fonts


def build(fonts, height, notes):
    """The 256 glyphs of one cell height, and notes on what was not exact."""
    files = SOURCES[height]
    for n in files:
        f = fonts[n]
        if f.width != 8 or f.height != height:
            raise ValueError(f"{n} is {f.width}x{f.height}, not 8x{height}")
    table = []
    for code in range(256):
        cp = code_point(code)
        rows, origin = None, None
        if cp is not None:
            for wanted in [cp] + ALTERNATES.get(cp, []):
                for n in files:
                    rows = fonts[n].glyph(wanted)
                    if rows is not None:
                        origin = (n, wanted)
                        break
                if rows is not None:
                    break
            if rows is None:
                notes.append(f"8x{height}: code 0x{code:02X} (U+{cp:04X}) is in none "
                             f"of the fonts; left blank")
            elif origin[1] != cp:
                notes.append(f"8x{height}: code 0x{code:02X} (U+{cp:04X} {chr(cp)}) is in "
                             f"none of the fonts; shows U+{origin[1]:04X} {chr(origin[1])} "
                             f"instead")
            if rows is not None and origin[0] != files[0]:
                notes.append(f"8x{height}: code 0x{code:02X} (U+{origin[1]:04X} "
                             f"{chr(origin[1])}) taken from {origin[0]}")
        shown = origin[1] if origin is not None and origin[1] != cp else None
        table.append((code, cp, shown, bytes(rows) if rows is not None else bytes(height)))
    # Every box-drawing and block character (codes 0xB0-0xDF) is meant to look
    # different; the same bitmap twice means a merged, approximate glyph.
    seen = {}
    for code, cp, shown, rows in table[0xB0:0xE0]:
        if rows in seen:
            notes.append(f"8x{height}: codes 0x{seen[rows]:02X} and 0x{code:02X} have the "
                         f"same glyph")
        seen.setdefault(rows, code)
    return table


def describe(code, cp, shown):
    if cp is None:
        if code >= 0x20:
            natural = ord(bytes([code]).decode("cp866"))
            return f"0x{code:02x} U+{natural:04X} (blank)"
        return f"0x{code:02x} (blank)"
    text = f"0x{code:02x} U+{cp:04X} '{chr(cp)}'"
    if shown is not None:
        text += f" (glyph of U+{shown:04X} '{chr(shown)}')"
    return text


def write_cpp(path, fonts, tables, notes):
    out = []
    out.append("// Bitmap fonts of 8x8, 8x14 and 8x16 pixel cells for the 256 codes of code page 866.")
    out.append("// Generated by tools/make_font.py; do not edit by hand.")
    out.append("//")
    out.append(f"// The glyphs are those of the VGA face of the console fonts in the Debian package")
    out.append(f"// {PACKAGE} {PACKAGE_VERSION}, taken through each font's Unicode table from these")
    out.append(f"// files of the package (in {FONT_DIR}/), the first that has the character:")
    for height in sorted(SOURCES):
        out.append(f"//   8x{height}: " + ", then ".join(SOURCES[height]))
    out.append("// sha256 of the files:")
    for n in sorted({n for files in SOURCES.values() for n in files}):
        out.append(f"//   {fonts[n].sha256}  {n}")
    out.append("// For the licence see services/graphics/FONT-LICENSE.")
    out.append("//")
    out.append("// Codes 0x01-0x1F show the usual PC pictographs, 0x7F a house; 0x00 and 0xFF")
    out.append("// (no-break space) are blank.")
    if notes:
        out.append("// Not taken exactly as named:")
        for note in notes:
            out.append(f"//   {note}")
    out.append("")
    out.append("// One glyph a line, as generated.")
    out.append("// clang-format off")
    out.append('#include "font.hpp"')
    out.append("")
    out.append("namespace sixteen {")
    for height in sorted(tables):
        out.append("")
        out.append(f"const std::uint8_t font_8x{height}[256][{height}] = {{")
        for code, cp, shown, rows in tables[height]:
            body = ",".join(f"0x{b:02x}" for b in rows)
            out.append(f"    {{{body}}},  // {describe(code, cp, shown)}")
        out.append("};")
    out.append("")
    out.append("}  // namespace sixteen")
    text = "\n".join(out) + "\n"
    for line in out:
        if line.rstrip().endswith("\\"):
            raise ValueError("a line of the output would end in a backslash")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "services", "graphics", "font_data.cpp")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source", help=f"the {PACKAGE} .deb, or a directory holding its fonts")
    parser.add_argument("-o", "--output", default=default_out, help="the .cpp file to write")
    args = parser.parse_args()
    fonts = load_fonts(args.source)
    notes = []
    tables = {h: build(fonts, h, notes) for h in sorted(SOURCES)}
    write_cpp(args.output, fonts, tables, notes)
    for note in notes:
        print(note, file=sys.stderr)
    print(f"wrote {os.path.normpath(args.output)}", file=sys.stderr)


if __name__ == "__main__":
    main()
