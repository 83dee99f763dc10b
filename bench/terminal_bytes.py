"""The terminal picture's bytes against the changed-cells bound.

    python3 bench/terminal_bytes.py BIN-DIRECTORY [COLUMNS ROWS]

Runs bars in a pseudo-terminal (120x40 cells by default) in true colour, 256 and 16 colours,
reads its output as fast as it comes, types Enter at its exit prompt, and prints for each the
bytes bars wrote, the bound and their ratio.

The bound: the bytes a terminal needs at the least for the cells that changed between the frames
actually sent. The output is played on a small model of a terminal (just the sequences the
picture sends; any other one is an error), a snapshot taken after each read, as a terminal shows
what it has read. A cell has changed when its look differs from the snapshot before: for a block
symbol the colours of its four points, for text its character and colours. The changed cells of
a snapshot, row by row, are then written at their cheapest, one after the other from the state
the one before left: no cursor move where the cell is the next one, else the shortest of an
absolute move, a move along the row and a move to a column; the colours set only where they
differ, in one sequence; the cheapest symbol for the look (a space for a cell of one colour that
may be a background, else a block symbol, in either orientation of its two colours). In 16
colours a bright colour is never a background (the picture's rule), unless both are bright.
Nothing is counted for showing or hiding the cursor, the alternate screen or erasing.
"""

import os
import pty
import re
import select
import subprocess
import sys
import threading
import time

QUADRANTS = {" ": 0, "▘": 1, "▝": 2, "▀": 3, "▖": 4, "▌": 5, "▞": 6, "▛": 7, "▗": 8, "▚": 9,
             "▐": 10, "▜": 11, "▄": 12, "▙": 13, "▟": 14, "█": 15}
OUTPUTS = [("true colour", "xterm-256color", "truecolor"),
           ("256 colours", "tmux-256color", None),
           ("16 colours", "linux", None)]
# The questions asked at the picture's start (kitty's graphics query, the cell size, the device
# attributes) show nothing; they are counted with the rest.
QUERY = re.compile(rb"\x1b_G[^\x1b]*\x1b\\|\x1b\[1[46]t|\x1b\[c")
SEQUENCE = re.compile(rb"\x1b\[([?]?)([\d;]*)([A-Za-z])|\x1b\\|\x18|[\r\n\x07]|"
                      rb"[\x20-\x7e]|[\xc0-\xf7][\x80-\xbf]+")
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # the terminal's colour order to the palette's (its own inverse)


class Model:
    """The terminal's cells, as the looks of what they show."""

    def __init__(self, columns, rows):
        self.columns, self.rows = columns, rows
        self.row = self.column = 0
        self.fg = self.bg = None  # None: the terminal's default
        self.alternate = False
        self.clear()

    def clear(self):
        self.cells = [[("text", " ", None, None)] * self.columns for _ in range(self.rows)]

    def sgr(self, params):
        values = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.fg = self.bg = None
            elif v in (38, 48):
                kind = values[i + 1]
                colour = ("256", values[i + 2]) if kind == 5 else ("rgb", tuple(values[i + 2:i + 5]))
                i += 2 if kind == 5 else 4
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            elif v == 39:
                self.fg = None
            elif v == 49:
                self.bg = None
            elif 30 <= v <= 37 or 90 <= v <= 97:
                self.fg = ("16", ANSI[v % 10] + (8 if v >= 90 else 0))
            elif 40 <= v <= 47 or 100 <= v <= 107:
                self.bg = ("16", ANSI[v % 10] + (8 if v >= 100 else 0))
            else:
                raise ValueError(f"SGR {v} not modelled")
            i += 1

    def feed(self, data):
        """Plays DATA; returns what is left of a sequence cut short at its end."""
        at = 0
        while at < len(data):
            if q := QUERY.match(data, at):
                at = q.end()
                continue
            m = SEQUENCE.match(data, at)
            if m is None:
                if len(data) - at < 16:  # a sequence cut short
                    return data[at:]
                raise ValueError(f"not modelled: {data[at:at + 16]!r}")
            at = m.end()
            text = m[0]
            if m[3]:
                private, params, final = m[1], m[2].decode(), m[3].decode()
                numbers = [int(p) if p else 0 for p in params.split(";")] if params else []
                n = numbers[0] if numbers and numbers[0] else 1
                if private:
                    if params == "1049":
                        self.alternate = final == "h"
                        self.clear()
                    continue
                if final == "H":
                    self.row = (numbers[0] if numbers and numbers[0] else 1) - 1
                    self.column = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
                elif final == "C":
                    self.column = min(self.column + n, self.columns - 1)
                elif final == "D":
                    self.column = max(self.column - n, 0)
                elif final == "G":
                    self.column = n - 1
                elif final == "m":
                    self.sgr(params)
                elif final == "J" and params == "2":
                    self.cells = [[("text", " ", None, self.bg)] * self.columns
                                  for _ in range(self.rows)]
                elif final == "K" and params == "2":
                    self.cells[self.row] = [("text", " ", None, self.bg)] * self.columns
                else:
                    raise ValueError(f"not modelled: {text!r}")
            elif text == b"\r":
                self.column = 0
            elif text == b"\n":
                self.row = min(self.row + 1, self.rows - 1)
            elif text[0] >= 0x20 and text != b"\x1b\\":
                self.put(text.decode(errors="replace"))
        return b""

    def put(self, char):
        if self.column >= self.columns:
            return
        self.cells[self.row][self.column] = ("text", char, self.fg, self.bg)
        self.column += 1

    def looks(self):
        return [[look(cell) for cell in row] for row in self.cells]


def look(cell):
    _, char, fg, bg = cell
    mask = QUADRANTS.get(char)
    if mask is None:
        return cell
    return ("points",) + tuple(fg if mask >> bit & 1 else bg for bit in range(4))


def colour_params(colour, foreground):
    if colour is None:
        return "39" if foreground else "49"
    kind, value = colour
    if kind == "16":
        base = (30 if foreground else 40) + (60 if value >= 8 else 0)
        return str(base + ANSI[value & 7])
    if kind == "256":
        return ("38;5;" if foreground else "48;5;") + str(value)
    return ("38;2;" if foreground else "48;2;") + ";".join(map(str, value))


def bright(colour):
    return colour is not None and colour[0] == "16" and colour[1] >= 8


class Bound:
    """The cheapest bytes for the changed cells, written one after the other."""

    def __init__(self):
        self.row = self.column = -1
        self.fg = self.bg = "unknown"
        self.bytes = 0
        self.cells = 0

    def move(self, row, column):
        if (row, column) == (self.row, self.column):
            return 0
        ways = [len(f"\x1b[{row + 1};{column + 1}H")]
        if row == self.row:
            step = abs(column - self.column)
            ways += [len(f"\x1b[{step}C") if step > 1 else 3, len(f"\x1b[{column + 1}G")]
        return min(ways)

    def colours(self, fg, bg):
        """The bytes to set FG and BG (each None: the default; "any": not needed)."""
        params = []
        if fg != "any" and fg != self.fg:
            params.append(colour_params(fg, True))
        if bg != "any" and bg != self.bg:
            params.append(colour_params(bg, False))
        if not params:
            return 0
        ways = [2 + len(";".join(params)) + 1]
        if (fg in (None, "any")) and (bg in (None, "any")):
            ways.append(3)  # a reset
        return min(ways)

    def write(self, row, column, cell_look, sixteen):
        options = []  # (symbol bytes, fg, bg)
        if cell_look[0] == "text":
            _, char, fg, bg = cell_look
            options.append((len(char.encode()), "any" if char == " " else fg, bg))
        else:
            colours = sorted(set(cell_look[1:]), key=repr)
            for a in colours:
                rest = [c for c in colours if c != a] or ["any"]
                for b in rest:
                    symbol = 1 if b == "any" else 3
                    if b == "any":  # one colour: a space on it, or a full block of it
                        options += [(1, "any", a), (3, a, "any")]
                    else:
                        options.append((3, a, b))
            if sixteen and any(not bright(bg) for _, _, bg in options if bg != "any"):
                options = [o for o in options if o[2] == "any" or not bright(o[2])]
        cost, choice = min(((self.move(row, column) + self.colours(fg, bg) + symbol,
                             (fg, bg)) for symbol, fg, bg in options), key=lambda o: o[0])
        self.bytes += cost
        self.cells += 1
        fg, bg = choice
        if fg != "any":
            self.fg = fg
        if bg != "any":
            self.bg = bg
        self.row, self.column = row, column + 1


def run_bars(bin_dir, term, colorterm, columns, rows):
    """bars' whole output on a terminal of COLUMNS x ROWS: the chunks as they were read."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "COLORTERM")
           and not k.startswith("LC_")}
    env.update(TERM=term, SIXTEEN_BACKEND="terminal")
    if colorterm:
        env["COLORTERM"] = colorterm
    master, slave = pty.openpty()
    import fcntl
    import struct
    import termios
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    process = subprocess.Popen([os.path.join(bin_dir, "bars")], stdin=slave, stdout=slave,
                               stderr=slave, env=env, preexec_fn=controlling_terminal)
    os.close(slave)
    chunks, seen, entered = [], b"", False
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            if process.poll() is not None:
                break
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        chunks.append(data)
        seen = (seen + data)[-256:]
        if not entered and b"exit?" in seen:
            os.write(master, b"\r")
            entered = True
    process.wait(timeout=30)
    os.close(master)
    return chunks, process.returncode


def bound_of(chunks, columns, rows, sixteen):
    model, bound, held = Model(columns, rows), Bound(), b""
    before = model.looks()
    for chunk in chunks:
        was_alternate = model.alternate
        held = model.feed(held + chunk)
        if not model.alternate and not was_alternate:
            before = model.looks()
            continue
        now = model.looks() if model.alternate else before
        for row in range(rows):
            for column in range(columns):
                if now[row][column] != before[row][column]:
                    bound.write(row, column, now[row][column], sixteen)
        before = now
    return bound


def main():
    bin_dir = sys.argv[1]
    columns, rows = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (120, 40)
    results = {}

    def measure(name, term, colorterm):
        chunks, status = run_bars(bin_dir, term, colorterm, columns, rows)
        results[name] = (chunks, status)
    threads = [threading.Thread(target=measure, args=o) for o in OUTPUTS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(f"bars at {columns}x{rows} cells: bytes written, the changed-cells bound, the ratio")
    for name, _, _ in OUTPUTS:
        chunks, status = results[name]
        sent = sum(map(len, chunks))
        bound = bound_of(chunks, columns, rows, name == "16 colours")
        print(f"{name:12} {sent:9,} bytes  bound {bound.bytes:9,} ({bound.cells:,} cells)  "
              f"ratio {sent / bound.bytes:.3f}  status {status}")


if __name__ == "__main__":
    main()
