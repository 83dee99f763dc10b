"""The terminal picture's bytes against the changed-cells estimate of the least it could send.

    python3 bench/terminal_bytes.py BIN-DIRECTORY [COLUMNS ROWS]

Runs bars in a pseudo-terminal (120x40 cells by default) in true colour, 256 and 16 colours,
reads its output as fast as it comes, types Enter at its exit prompt, and prints for each the
bytes bars wrote, the estimate and their ratio.

The estimate: the bytes a careful writer needs for the cells that changed between the frames
actually sent. The output is played on a small model of a terminal (just the sequences the
picture sends and the erasing ones; any other one is an error), a snapshot taken after each
read, as a terminal shows what it has read. A cell has changed when its look differs from the
snapshot before: for a block symbol the colours of its four points, for text its character and
colours. The changed cells of a snapshot, row by row, are then written at their cheapest, one
after the other from the state the one before left: no cursor move where the cell is the next
one, else the shortest of an absolute move, a move along the row and a move to a column; the
colours set only where they differ, in one sequence; the cheapest symbol for the look (a space
for a cell of one colour that may be a background, else a block symbol, in either orientation
of its two colours). In 16 colours a bright colour is never a background (the picture's rule),
unless both are bright. Cells of one colour (in 16 colours not a bright one) may be erased
instead: a run of them by ECH, the rest of a row by EL, a whole row by EL 2 and the whole screen
by ED 2 (each erased cell takes the background colour), then what differs from the erased cells
written as above; each row, and the screen, takes whichever is cheaper. Nothing is counted for showing or hiding the
cursor or the alternate screen.

An estimate, not a bound: the writer is greedy (the cells in reading order, each at its
cheapest from the state the one before left), and a terminal knows more ways to make cells than
these (repeating a character, scrolling a region, inserting and deleting, filling a rectangle),
so a cleverer output could come in under it. A true bound would have to search every order and
choice over every sequence a terminal takes.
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
                elif final in "JK" and params in ("", "0", "1", "2"):
                    part = int(params or 0)
                    rows = range(self.rows) if final == "J" else [self.row]
                    for row in rows:
                        if final == "J" and part != 2 and row != self.row:
                            if (row > self.row) != (part == 0):
                                continue
                            columns = range(self.columns)
                        else:
                            columns = (range(self.column, self.columns) if part == 0 else
                                       range(0, self.column + 1) if part == 1 else
                                       range(self.columns))
                        for column in columns:
                            self.cells[row][column] = self.blank()
                elif final == "X":
                    for column in range(self.column, min(self.column + n, self.columns)):
                        self.cells[self.row][column] = self.blank()
                else:
                    raise ValueError(f"not modelled: {text!r}")
            elif text == b"\r":
                self.column = 0
            elif text == b"\n":
                self.row = min(self.row + 1, self.rows - 1)
            elif text[0] >= 0x20 and text != b"\x1b\\":
                self.put(text.decode(errors="replace"))
        return b""

    def blank(self):
        """What an erased cell shows: a space on the background colour."""
        return ("text", " ", None, self.bg)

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
    """The cheapest bytes for the changed cells, written one after the other, or erased."""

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

    def copy(self):
        other = Bound()
        other.__dict__.update(self.__dict__)
        return other

    def erase(self, row, column, sequence, bg):
        """An erasing sequence at (ROW, COLUMN) with the background BG; the cursor stays."""
        self.bytes += self.move(row, column) + self.colours("any", bg) + len(sequence)
        if bg != "any":
            self.bg = bg
        self.row, self.column = row, column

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


def blank_of(cell_look, sixteen):
    """The background colour an erase gives for CELL_LOOK, or "none" if none can (in 16
    colours never a bright one, which is never a background)."""
    if cell_look[0] == "points" and len(set(cell_look[1:])) == 1:
        if not (sixteen and bright(cell_look[1])):
            return cell_look[1]
    return "none"


def write_row(bound, row, now_row, changed, sixteen):
    """The cells of ROW at COLUMNS CHANGED (in order), each written or a run of them erased."""
    columns = len(now_row)
    at = 0
    while at < len(changed):
        column = changed[at]
        bg = blank_of(now_row[column], sixteen)
        if bg != "none":
            # The stretch of cells of the same one colour from here, changed or not.
            end = column
            while end + 1 < columns and blank_of(now_row[end + 1], sixteen) == bg:
                end += 1
            inside = [c for c in changed[at:] if c <= end]
            last = inside[-1]
            count = last - column + 1
            ways = [f"\x1b[{count}X" if count > 1 else "\x1b[X"]
            if end == columns - 1:
                ways.append("\x1b[K")
            erased = bound.copy()
            erased.erase(row, column, min(ways, key=len), bg)
            written = bound.copy()
            for c in inside:
                written.write(row, c, now_row[c], sixteen)
            if erased.bytes < written.bytes:
                erased.cells += len(inside)
                written = erased
            bound.__dict__.update(written.__dict__)
            at += len(inside)
            continue
        bound.write(row, column, now_row[column], sixteen)
        at += 1


def most_common_blank(cells, sixteen):
    counts = {}
    for cell_look in cells:
        bg = blank_of(cell_look, sixteen)
        if bg != "none":
            counts[repr(bg)] = (counts.get(repr(bg), (0, bg))[0] + 1, bg)
    return max(counts.values(), key=lambda c: c[0])[1] if counts else None


def write_snapshot(bound, before, now, sixteen):
    """The changed cells of NOW against BEFORE, row by row, at the cheapest of the ways."""
    rows, columns = len(now), len(now[0])

    def rows_written(start, before_rows):
        for row in range(rows):
            changed = [c for c in range(columns) if now[row][c] != before_rows[row][c]]
            if not changed:
                continue
            plain = start.copy()
            write_row(plain, row, now[row], changed, sixteen)
            bg = most_common_blank(now[row], sixteen)
            if bg is not None:
                erased = start.copy()
                erased.erase(row, 0 if start.row != row else start.column, "\x1b[2K", bg)
                blank = ("points", bg, bg, bg, bg)
                write_row(erased, row, now[row],
                          [c for c in range(columns) if now[row][c] != blank], sixteen)
                if erased.bytes < plain.bytes:
                    plain = erased
            start.__dict__.update(plain.__dict__)

    plain = bound.copy()
    rows_written(plain, before)
    bg = most_common_blank((cell for row in now for cell in row), sixteen)
    if bg is not None:
        erased = bound.copy()
        erased.erase(erased.row, erased.column, "\x1b[2J", bg)  # wherever the cursor is
        blank = ("points", bg, bg, bg, bg)
        rows_written(erased, [[blank] * columns for _ in range(rows)])
        if erased.bytes < plain.bytes:
            plain = erased
    bound.__dict__.update(plain.__dict__)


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
        write_snapshot(bound, before, now, sixteen)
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
    print(f"bars at {columns}x{rows} cells: bytes written, the changed-cells estimate, the ratio")
    for name, _, _ in OUTPUTS:
        chunks, status = results[name]
        sent = sum(map(len, chunks))
        bound = bound_of(chunks, columns, rows, name == "16 colours")
        print(f"{name:12} {sent:9,} bytes  estimate {bound.bytes:9,} ({bound.cells:,} cells)  "
              f"ratio {sent / bound.bytes:.3f}  status {status}")


if __name__ == "__main__":
    main()
