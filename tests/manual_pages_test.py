#!/usr/bin/env python3
"""Each program's manual page against its --help: every option and environment variable the
help lists is an entry (a .TP tag) of the page, and `man --warnings` has nothing to say.

  manual_pages_test.py PROGRAM PAGE [PROGRAM PAGE ...]
"""
import os
import re
import shutil
import subprocess
import sys


def help_names(program):
    """The options (first column, starting with - or /) and environment variables that
    `program --help` lists."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True,
                          env=dict(os.environ, DISPLAY="")).stdout
    names = set()
    heading = ""
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            heading = line
        column = re.match(r"^  (\S.*?)(?:\s{2,}|$)", line)
        if not column:
            continue
        words = re.split(r"[ ,]+", column.group(1))
        if heading.startswith("Environment"):
            names.add(words[0])
        names.update(w for w in words if re.match(r"^[-/]", w))
    return names


def page_entries(page):
    """The words of every .TP tag of the page, its escapes and fonts taken out."""
    lines = open(page, encoding="utf-8").read().splitlines()
    words = set()
    for before, tag in zip(lines, lines[1:]):
        if before.strip() != ".TP":
            continue
        tag = re.sub(r"^\.\w+\s*", "", tag)
        tag = re.sub(r"\\f[BIRP]", "", tag).replace("\\-", "-").replace('"', " ")
        words.update(re.split(r"[ ,|]+", tag))
    return words


def main():
    pairs = list(zip(sys.argv[1::2], sys.argv[2::2]))
    failures = []
    for program, page in pairs:
        name = os.path.basename(program)
        missing = sorted(help_names(program) - page_entries(page))
        print(f"{name}: {len(help_names(program))} names in --help")
        if missing:
            failures.append(f"{page} has no entry for {', '.join(missing)} of {name} --help")
        if shutil.which("man") is None:
            print("SKIPPED: man is not installed (scripts/install-deps --test installs it)")
            continue
        result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        if result.returncode != 0 or result.stderr.strip():
            failures.append(f"man --warnings {page}: {result.stderr.strip()}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
