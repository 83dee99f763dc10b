"""programs/programs.list as the tests read it: one Program a line, in the suite's order."""

import os
from typing import NamedTuple

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs", "programs.list")


class Program(NamedTuple):
    name: str
    folder: str
    description: str
    keys: str    # what it reads, in words
    to_end: str  # keys that run it to its end, in the headless tool's --keys notation


def listed(path=LIST):
    with open(path, encoding="utf-8") as file:
        rows = [line.rstrip("\n") for line in file if line.strip() and not line.startswith("#")]
    programs = []
    for row in rows:
        head, description, keys, to_end = row.split(" | ")
        name, folder = head.split()
        programs.append(Program(name, folder, description, keys, to_end))
    return programs


def names(path=LIST):
    return [program.name for program in listed(path)]
