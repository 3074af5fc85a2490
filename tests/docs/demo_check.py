#!/usr/bin/env python3
"""The demo tour (examples/*.orv, as scripts/demo runs it) runs to its end: every script's name
heads its part, no host handle is left alive, the module commits no protocol fault, and the only
failures are the ones the tour shows on purpose (exit status 1 at most).

    demo_check.py ZEPHOST MODULE EXAMPLES_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    zephost, module, examples = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(examples, os.path.join(work, "examples"))
        os.mkdir(os.path.join(work, "build"))
        scripts = sorted(glob.glob("examples/*.orv", root_dir=work))
        done = subprocess.run([zephost, "run", "--module", module, "--show-comments"] + scripts,
                              cwd=work, capture_output=True, text=True, timeout=120)
    history = done.stdout
    problems = [line for line in history.splitlines()
                if line.startswith("!! host:") or line.startswith("  ** leak:")]
    problems += [f"no heading for {s}" for s in scripts if f"# == {s} ==" not in history]
    if done.returncode > 1:
        problems.append(f"exit status {done.returncode}: {done.stderr}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
