#!/usr/bin/env python3
"""What an operation needs beside its code, checked against the operations the module
registers (as zephost's `help` lists them):

- its reference page, docs/operations/NAME.md, and no page of an operation that is gone;
- its one-line description in `help`, which the build takes from the page's first sentence
  into the help file beside the module (a page without one leaves the line empty);
- its row in the table of operations on docs/getting-started.md;
- where README.md or a page says how many operations there are ("the thirteen operations",
  "adds 13 `JSONZEP_` operations"), the number is the registered count.

    operation_pages_check.py ZEPHOST MODULE ROOT

Prints one line per fault and exits 1 when there is any.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

NUMBER_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                "seventeen", "eighteen", "nineteen", "twenty"]

# A count of the operations as a whole: "the N operations", "adds N `JSONZEP_` operations",
# "all N operations", "registers the N operations". A number that counts some of them ("two
# operations never write it at once") is not preceded by these words.
COUNT = re.compile(r"\b(?:the|adds|all)\s+(" + "|".join(NUMBER_WORDS) +
                   r"|\d+)\s+(?:`?JSONZEP_`?\s+)?operations\b", re.IGNORECASE)


def help_rows(zephost, module):
    """{name: description} of the operations in `help`, in its order."""
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "help.orv")
        with open(script, "w", encoding="utf-8") as f:
            f.write("help\n")
        done = subprocess.run([zephost, "run", "--module", module, script], capture_output=True,
                              text=True, timeout=60, env=dict(os.environ, HOME=work))
    lines = done.stdout.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("operations "))
    rows = {}
    for line in lines[start + 1:]:
        if not line.startswith("  "):
            break
        name, _, description = line.strip().partition(" ")
        rows[name] = description.strip()
    return rows


def said_counts(root):
    """(file, line number, number said) for every count of the operations in the prose."""
    pages = [os.path.join(root, "README.md"), os.path.join(root, "host", "README.md")]
    pages += sorted(glob.glob(os.path.join(root, "docs", "**", "*.md"), recursive=True))
    for page in pages:
        if not os.path.exists(page):
            continue
        with open(page, encoding="utf-8") as f:
            text = f.read()
        # A count may run over a line break.
        for match in COUNT.finditer(text):
            word = match.group(1).lower()
            said = int(word) if word.isdigit() else NUMBER_WORDS.index(word)
            yield os.path.relpath(page, root), text.count("\n", 0, match.start()) + 1, said


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    zephost, module, root = sys.argv[1:]
    faults = []
    rows = help_rows(zephost, module)
    if not rows:
        faults.append("help lists no operations: is the module loaded?")
    pages_dir = os.path.join(root, "docs", "operations")
    pages = {os.path.splitext(p)[0] for p in os.listdir(pages_dir) if p.endswith(".md")}
    with open(os.path.join(root, "docs", "getting-started.md"), encoding="utf-8") as f:
        getting_started = f.read()
    for name, description in rows.items():
        if name not in pages:
            faults.append(f"{name}: no page docs/operations/{name}.md")
        if not description:
            faults.append(f"{name}: no description in help (the first sentence of its page)")
        if f"| [{name}](operations/{name}.md) |" not in getting_started:
            faults.append(f"{name}: no row in the table of operations of docs/getting-started.md")
    for name in sorted(pages - set(rows)):
        faults.append(f"docs/operations/{name}.md: the module registers no {name}")
    for page, number, said in said_counts(root):
        if said != len(rows):
            faults.append(f"{page}:{number}: says {said} operations, the module registers "
                          f"{len(rows)}")
    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
