#!/usr/bin/env python3
"""Runs the examples of a documentation page through zephost and compares the history with
what the page prints, so that the pages cannot drift from what the module and the host do.

An example is a fenced block whose info string is `zephost`. It holds a history as zephost
prints it: each command echoed as "• COMMAND", followed by what the command printed. The
commands of all blocks of one page run in one session, in page order, where the pages say to
start zephost: at the root of the repository, played by a fresh folder that holds a copy of
the example data as examples/data and an empty build/. A page may write files only below
build/, which git ignores, so that following it leaves the work tree as it was. The
module's credit notice, printed when the module loads, is left out of the comparison. In the
printed text a "⋯" stands for any text within its line (for values such as a build date).

    doc_examples.py --zephost EXE --module ZEP --data DIR PAGE.md           check
    doc_examples.py --zephost EXE --module ZEP --data DIR --update PAGE.md  print the page
                                                                            with fresh output
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ECHO = "\u2022 "
ANY = "\u22ef"
FENCE = re.compile(r"^```zephost\n(.*?)^```\n", re.S | re.M)


def commands(block):
    return [line[len(ECHO):] for line in block.splitlines() if line.startswith(ECHO)]


def files_below(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def run(args, blocks):
    """The page's history and the files it wrote outside build/."""
    script = ["load"] + [c for b in blocks for c in commands(b)]
    with tempfile.TemporaryDirectory() as root:
        shutil.copytree(args.data, os.path.join(root, "examples", "data"))
        os.mkdir(os.path.join(root, "build"))
        with open(os.path.join(root, "page.orv"), "w", encoding="utf-8") as f:
            f.write("\n".join(script) + "\n")
        before = files_below(root)
        done = subprocess.run([args.zephost, "run", "--module", args.module, "page.orv"],
                              cwd=root, capture_output=True, timeout=120)
        strays = sorted(name for name in files_below(root) - before
                        if not name.startswith("build" + os.sep))
    history = done.stdout.decode("utf-8", "surrogateescape").splitlines(keepends=True)
    # "• load", then the credit notice up to the first echo of the page's own commands.
    first = 1
    while first < len(history) and not history[first].startswith(ECHO):
        first += 1
    return history[first:], strays


def split(history, blocks):
    """The history cut into one part per block, each part starting at the block's first echo."""
    parts, at = [], 0
    for b in blocks:
        count = len(commands(b))
        start = at
        while at < len(history) and count > 0:
            if history[at].startswith(ECHO):
                count -= 1
            at += 1
        while at < len(history) and not history[at].startswith(ECHO):
            at += 1
        parts.append("".join(history[start:at]))
    return parts


def line_matches(expected, actual):
    if ANY not in expected:
        return expected == actual
    pattern = ".*".join(re.escape(piece) for piece in expected.split(ANY))
    return re.fullmatch(pattern, actual) is not None


def check(page, blocks, parts):
    failed = False
    for index, (block, part) in enumerate(zip(blocks, parts), 1):
        want, got = block.splitlines(), part.splitlines()
        same = len(want) == len(got) and all(map(line_matches, want, got))
        if not same:
            failed = True
            print(f"{page}: example {index} prints something else than the page shows")
            print("--- page\n" + block + "+++ zephost\n" + part)
        for line in got:
            if line.startswith("!! host:") or line.startswith("  ** leak:"):
                failed = True
                print(f"{page}: example {index}: {line}")
    return not failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zephost", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("page")
    args = parser.parse_args()
    args.zephost, args.module = os.path.abspath(args.zephost), os.path.abspath(args.module)
    with open(args.page, encoding="utf-8") as f:
        text = f.read()
    blocks = FENCE.findall(text)
    if not blocks:
        print(f"{args.page}: no zephost examples")
        return 1
    history, strays = run(args, blocks)
    parts = split(history, blocks)
    if args.update:
        pieces = iter(parts)
        sys.stdout.write(FENCE.sub(lambda m: "```zephost\n" + next(pieces) + "```\n", text))
        return 0
    for name in strays:
        print(f"{args.page}: the examples leave {name} in the work tree (only build/ is ignored)")
    if not check(args.page, blocks, parts) or strays:
        return 1
    print(f"{args.page}: {len(blocks)} example(s) print what the page shows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
