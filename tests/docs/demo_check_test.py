#!/usr/bin/env python3
"""The demo check's reading of comments against histories, on small made-up histories, so that
a fault of the check cannot let a tour with wrong comments pass.

    demo_check_test.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_check  # noqa: E402

# (what the case shows, history, the claims the check must report as not printed)
CASES = [
    ("a claim printed below its comment is kept",
     "# the id is `document id 1`.\n\u2022 print \"document id\", 1\ndocument id  1\n", []),
    ("blanks and line ends count as one blank",
     "# a shape of `[0] 3 [1] 4`\n\u2022 printwave s\n  [0]   3\n  [1]   4\n", []),
    ("a comment over several lines, its claim across the line end",
     "# the serial is read exactly: `type u64\n# dims 1`\n\u2022 printwave w\n"
     "wave root:w type u64 dims 1\n", []),
    ("a claim printed only below the next comment is not kept",
     "# a claim `42`\n\u2022 variable x = 1\n# the next comment\n\u2022 print 42\n42\n", ["42"]),
    ("the echoed command does not count as printed",
     "# says `print 42`\n\u2022 print 42\n7\n", ["print 42"]),
    ("a claim nothing prints is not kept",
     "# `type u64`\n\u2022 printwave w\nwave root:w type i64 dims 1\n", ["type u64"]),
    ("each claim of a comment on its own",
     "# `a` and `b`\n\u2022 print \"a\"\na\n", ["b"]),
]


def main():
    failed = 0
    for shows, history, unkept in CASES:
        problems = demo_check.unkept_claims("t.orv", history)
        reported = [claim for claim in unkept if any(f"`{claim}`" in p for p in problems)]
        if reported != unkept or len(problems) != len(unkept):
            failed += 1
            print(f"FAILED: {shows}\n  expected unkept {unkept}, got {problems}")
    problems = demo_check.unkept_claims("t.orv", "# no claim here\n\u2022 print 1\n1\n")
    if problems != ["t.orv: no comment says what is printed, so nothing is checked"]:
        failed += 1
        print(f"FAILED: a script that claims nothing is reported, got {problems}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
