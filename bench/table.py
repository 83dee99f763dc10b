"""sixteen_bench's report of rounds (--rounds_out) as one table: a row a workload, the median
time of sixteen, of its limit and of each peer (SDL2_gfx, Allegro 4, libgd), and each but the
limit as a ratio to it. A ratio is the median of the rounds' own ratios, each taken between
times measured one right after the other, with the lowest and highest of them. A workload with
a fair limit (a program's own computation done plainly too) has a second row against that.

    python3 bench/table.py REPORT.json
"""

import json
import statistics
import sys

VARIANTS = ("sixteen", "limit", "sdl2_gfx", "allegro4", "libgd")
NAMES = ("sixteen", "limit", "SDL2_gfx", "Allegro 4", "libgd")


def readable(microseconds):
    if microseconds >= 1000:
        return f"{microseconds / 1000:.2f} ms"
    if microseconds >= 1:
        return f"{microseconds:.1f} µs"
    return f"{microseconds * 1000:.0f} ns"


def ratio(times, bound):
    """The median of the rounds' ratios, and their range."""
    if times is None or bound is None:
        return "-"
    ratios = [t / b for t, b in zip(times, bound)]
    return f"{statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})"


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} REPORT.json")
    with open(sys.argv[1], encoding="utf-8") as file:
        report = json.load(file)
    ratioed = [name for name in NAMES if name != "limit"]
    rows = [("workload", "what", *NAMES, *(f"{name}/limit" for name in ratioed))]
    for workload in report["workloads"]:
        times = workload["times"]
        found = {v: times.get(v) for v in VARIANTS}

        def shown(t):
            return readable(statistics.median(t)) if t is not None else "-"

        rows.append((workload["name"], workload["label"], *(shown(t) for t in found.values()),
                     *(ratio(t, found["limit"]) for v, t in found.items() if v != "limit")))
        if "fair_limit" in times:
            rows.append((workload["name"] + ", fair limit",
                         "the same 15,000 random numbers computed, then the points stored",
                         shown(found["sixteen"]), shown(times["fair_limit"]),
                         *("-" for _ in VARIANTS[2:]), ratio(found["sixteen"], times["fair_limit"]),
                         *("-" for _ in VARIANTS[2:])))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    right = set(range(2, len(rows[0])))

    def line(row):
        cells = [cell.rjust(widths[i]) if i in right else cell.ljust(widths[i])
                 for i, cell in enumerate(row)]
        return "| " + " | ".join(cells) + " |"

    print(line(rows[0]))
    print("|" + "|".join(("-" * (w + 1) + ":") if i in right else ("-" * (w + 2))
                         for i, w in enumerate(widths)) + "|")
    for row in rows[1:]:
        print(line(row))


if __name__ == "__main__":
    main()
