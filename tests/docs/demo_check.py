#!/usr/bin/env python3
"""The demo tour (examples/*.orv) as scripts/demo runs it: each script in a session of its own,
at the root of a copy of the repository's layout (examples/ and build/). Checks that

- every text in backquotes in a comment is printed by the commands below that comment, before
  the next comment (blanks and line ends count as one blank), so that the comments cannot
  drift from what the tour shows;
- no host handle is left alive and the module commits no protocol fault;
- the only failures are the ones the tour shows on purpose (exit status 1 at most);
- the tour writes nothing outside build/, which git ignores.

    demo_check.py ZEPHOST MODULE EXAMPLES_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLAIM = re.compile(r"`([^`]+)`")


def blanks_as_one(text):
    return " ".join(text.split())


def sections(history):
    """(comment, printed) for each run of comment lines in the history, with what the commands
    after it printed up to the next comment; the echoed commands themselves are left out."""
    found = []
    for line in history.splitlines():
        if line.startswith("#"):
            if not found or found[-1][1] is not None:
                found.append(([], None))
            found[-1][0].append(line)
        elif found:
            comment, printed = found[-1]
            printed = [] if printed is None else printed
            if not line.startswith("\u2022 "):
                printed.append(line)
            found[-1] = (comment, printed)
    return [(" ".join(line[1:].strip() for line in c), blanks_as_one("\n".join(p or [])))
            for c, p in found]


def unkept_claims(script, history):
    problems = []
    claims = 0
    for comment, printed in sections(history):
        for claim in CLAIM.findall(comment):
            claims += 1
            if blanks_as_one(claim) not in printed:
                problems.append(f"{script}: the comment says `{claim}`, which the commands "
                                f"below it do not print:\n  {comment}")
    if claims == 0:
        problems.append(f"{script}: no comment says what is printed, so nothing is checked")
    return problems


def files_below(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def run_script(zephost, module, work, script):
    done = subprocess.run([zephost, "run", "--module", module, "--show-comments", script],
                          cwd=work, capture_output=True, text=True, timeout=120)
    problems = [f"{script}: {line}" for line in done.stdout.splitlines()
                if line.startswith("!! host:") or line.startswith("  ** leak:")]
    if done.returncode > 1:
        problems.append(f"{script}: exit status {done.returncode}: {done.stderr}")
    return problems + unkept_claims(script, done.stdout)


def main():
    zephost, module, examples = sys.argv[1:4]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(examples, os.path.join(work, "examples"))
        os.mkdir(os.path.join(work, "build"))
        before = files_below(work)
        scripts = sorted(f"examples/{name}" for name in os.listdir(examples)
                         if name.endswith(".orv"))
        if not scripts:
            problems.append(f"no scripts in {examples}")
        for script in scripts:
            problems += run_script(zephost, module, work, script)
        problems += [f"the tour leaves {name} outside build/"
                     for name in sorted(files_below(work) - before)
                     if not name.startswith("build" + os.sep)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
