"""The benchmarks' JSON report as one table: a row a workload, the median time of sixteen, of
the plain loop (the limit) and of each peer (SDL2_gfx, Allegro 4, libgd), and all but the limit
as ratios to it. A workload with a fair limit (a program's own computation done plainly too) has
a second row against that.

    python3 bench/table.py REPORT.json
"""

import json
import sys

VARIANTS = ("sixteen", "limit", "sdl2_gfx", "allegro4", "libgd")
NAMES = ("sixteen", "limit", "SDL2_gfx", "Allegro 4", "libgd")


def readable(microseconds):
    if microseconds >= 1000:
        return f"{microseconds / 1000:.2f} ms"
    if microseconds >= 1:
        return f"{microseconds:.1f} µs"
    return f"{microseconds * 1000:.0f} ns"


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} REPORT.json")
    with open(sys.argv[1], encoding="utf-8") as file:
        report = json.load(file)
    times, labels, fair_labels, first = {}, {}, {}, {}
    for run in report["benchmarks"]:
        # With repetitions only the medians count; a single run stands for itself.
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = run.get("run_name", run["name"])
        workload, _, variant = name.rpartition("/")
        if variant not in VARIANTS and variant != "fair_limit":
            continue
        if run.get("run_type") == "iteration" and (workload, variant) in times:
            continue  # repetitions without aggregates: the first stands
        # Runs taken in random order still keep their place in the order of registration.
        place = run.get("family_index", len(first))
        first[workload] = min(first.get(workload, place), place)
        scale = {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[run["time_unit"]]
        times[(workload, variant)] = run["real_time"] * scale
        if variant == "fair_limit":
            fair_labels[workload] = run.get("label", "")
        else:
            labels[workload] = run.get("label", "")

    ratioed = [name for name in NAMES if name != "limit"]
    rows = [("workload", "what", *NAMES, *(f"{name}/limit" for name in ratioed))]
    for workload in sorted(first, key=first.get):
        found = {v: times.get((workload, v)) for v in VARIANTS}
        limit = found["limit"]
        fair = times.get((workload, "fair_limit"))

        def ratio(value, bound):
            return f"{value / bound:.2f}" if value is not None and bound else "-"

        def shown(t):
            return readable(t) if t is not None else "-"

        rows.append((workload, labels.get(workload, ""), *(shown(t) for t in found.values()),
                     *(ratio(t, limit) for v, t in found.items() if v != "limit")))
        if fair is not None:
            rows.append((workload + ", fair limit", fair_labels[workload], shown(found["sixteen"]),
                         shown(fair), *("-" for _ in VARIANTS[2:]),
                         ratio(found["sixteen"], fair), *("-" for _ in VARIANTS[2:])))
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
