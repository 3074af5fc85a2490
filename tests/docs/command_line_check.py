#!/usr/bin/env python3
"""zephost's command line: what it answers to help requests, missing scripts and folders given
as files, so that a check can never pass on nothing.

    command_line_check.py ZEPHOST MODULE
"""
import os
import subprocess
import sys
import tempfile


def main():
    zephost, module = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "one.orv")
        with open(script, "w") as f:
            f.write("print 1\n")
        expected = os.path.join(work, "one.expected")
        with open(expected, "w", encoding="utf-8") as f:
            f.write("\u2022 print 1\n1\n")
        folder = os.path.join(work, "folder")
        os.mkdir(folder)
        # (arguments, exit status, text that standard error or output must hold)
        cases = [
            (["-h"], 2, "usage: zephost"),
            (["--help"], 2, "usage: zephost"),
            (["run"], 2, "usage: zephost"),
            (["run", "--module", module], 2, "usage: zephost"),
            (["run", folder], 2, f"{folder} is a folder, not a file"),
            (["run", "--expect", folder, script], 2, f"{folder} is a folder, not a file"),
            (["run", "--expect", expected, folder], 2, f"{folder} is a folder, not a file"),
            (["run", os.path.join(work, "missing.orv")], 2, "cannot read"),
            (["run", "--expect", expected, script], 0, "history matches"),
            # The prompt reads lines from a pipe as typed; the one file reader names what fails.
            (["--module", module, "--no-history"], 0, "\u2022 print 1\n1\n", "print 1\n"),
            (["--module", module], 1, "\u2022 JSONZEP_Parse \"[\"\n", "JSONZEP_Parse \"[\"\n"),
            (["run", "--expect", os.path.join(work, "none.expected"), script], 1,
             f"cannot read \"{os.path.join(work, 'none.expected')}\": no such file"),
        ]
        failed = False
        for args, status, text, *typed in cases:
            done = subprocess.run([zephost] + args, capture_output=True, text=True, timeout=60,
                                  input=typed[0] if typed else None,
                                  env=dict(os.environ, HOME=work))
            said = done.stdout + done.stderr
            if done.returncode != status or text not in said:
                failed = True
                print(f"zephost {' '.join(args)}: exit {done.returncode} (want {status}), "
                      f"said:\n{said}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
