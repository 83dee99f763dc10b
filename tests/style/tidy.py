#!/usr/bin/env python3
"""tests/style/tidy.py BUILD-DIR [-j N]: clang-tidy's checks (.clang-tidy) over each C++ file of
the tree that BUILD-DIR compiles, N (the processors) at a time. A file is checked again only
when it, a header of the tree it includes, its compile command or the checks changed since it
last passed: the build's dependency files say which headers it includes. Prints the findings;
the status is 1 when there are any."""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TIDY = "clang-tidy"


def dependencies(entry):
    """The files the build's dependency file lists for the entry's object, or None."""
    words = shlex.split(entry["command"])
    if "-o" not in words:
        return None
    path = os.path.join(entry["directory"], words[words.index("-o") + 1] + ".d")
    try:
        with open(path, encoding="utf-8") as file:
            text = file.read().replace("\\\n", " ")
    except OSError:
        return None
    return text.split(":", 1)[1].split() if ":" in text else None


def key(entry, version):
    """What the result of checking the entry depends on, as one digest; None when unknown."""
    files = dependencies(entry)
    if files is None:
        return None
    digest = hashlib.sha256(version + entry["command"].encode())
    folder = os.path.dirname(entry["file"])
    configs = []
    while True:
        configs.append(os.path.join(folder, ".clang-tidy"))
        if folder == ROOT or os.path.dirname(folder) == folder:
            break
        folder = os.path.dirname(folder)
    # The tree's own files only: the system's headers change with clang-tidy's version at most.
    for path in configs + [os.path.realpath(f) for f in files if f.startswith(ROOT + os.sep)]:
        digest.update(path.encode() + b"\0")
        try:
            with open(path, "rb") as file:
                digest.update(file.read())
        except FileNotFoundError:
            digest.update(b"-")
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("-j", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
        commands = json.load(file)
    # One command a file (a file built into several targets is checked once), the tree's own.
    entries = {}
    for entry in commands:
        path = os.path.realpath(entry["file"])
        if path.startswith(ROOT + os.sep) and not path.startswith(build + os.sep):
            entries.setdefault(path, dict(entry, file=path))
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout
    # Headers of the tree's folders, not those the build makes.
    folders = sorted(name for name in os.listdir(ROOT) if not name.startswith(".")
                     and os.path.isdir(os.path.join(ROOT, name)) and name != "build")
    header_filter = "^" + re.escape(ROOT) + "/(" + "|".join(map(re.escape, folders)) + ")/"
    passed_dir = os.path.join(build, "tidy")
    os.makedirs(passed_dir, exist_ok=True)

    def stamp(path):
        return os.path.join(passed_dir, os.path.relpath(path, ROOT).replace(os.sep, "%"))

    due = []
    for path, entry in sorted(entries.items()):
        entry["key"] = key(entry, version)
        try:
            with open(stamp(path), encoding="utf-8") as file:
                if entry["key"] is not None and file.read() == entry["key"]:
                    continue
        except FileNotFoundError:
            pass
        due.append(entry)

    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "compile_commands.json"), "w", encoding="utf-8") as file:
            json.dump([{k: e[k] for k in ("directory", "command", "file")} for e in due], file)

        def check(entry):
            # The compiler's warnings are the clang build's to report (-Werror would make them
            # findings here); these are the checks' findings only.
            done = subprocess.run([TIDY, "-p", work, "--quiet", "--header-filter=" + header_filter,
                                   "--extra-arg=-Wno-error", entry["file"]],
                                  capture_output=True, text=True)
            return entry, done.returncode, (done.stdout + done.stderr).strip()

        failed = 0
        with concurrent.futures.ThreadPoolExecutor(max(1, args.j)) as pool:
            for entry, status, said in pool.map(check, due):
                if status == 0:
                    if entry["key"] is not None:
                        with open(stamp(entry["file"]), "w", encoding="utf-8") as file:
                            file.write(entry["key"])
                    continue
                failed += 1
                try:
                    os.remove(stamp(entry["file"]))
                except FileNotFoundError:
                    pass
                print(said, flush=True)
    name = os.path.relpath(os.path.abspath(sys.argv[0]), ROOT)
    print(f"{name}: {len(due)} of {len(entries)} files checked, {failed} with findings",
          file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
