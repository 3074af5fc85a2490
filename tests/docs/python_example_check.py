#!/usr/bin/env python3
"""Runs the Python example of docs/errors.md, which makes Python's json writer write NaN and
infinities as the strings the module reads, and checks what the page says around it: that the
writer's default is bare NaN and Infinity (not JSON), that allow_nan=False refuses them, and
that the module parses the example's file and reads the strings back as numbers.

    python_example_check.py ZEPHOST MODULE PAGE.md
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

DATA = {"gain": math.nan, "peaks": [1.5, math.inf, -math.inf], "fit": {"chi2": [0.5, math.nan]}}
WRITTEN = ('{"gain": "NaN", "peaks": [1.5, "Inf", "-Inf"], "fit": {"chi2": [0.5, "NaN"]}}')
SCRIPT = """JSONZEP_Parse readfile("results.json")
JSONZEP_GetValue /WAVE=peaks V_Value, "peaks"
printwave peaks
"""
SHOWN = """wave root:peaks type f64 dims 3
  [0] 1.5
  [1] Inf
  [2] -Inf
"""


def main():
    zephost, module, page = (os.path.abspath(a) for a in sys.argv[1:4])
    with open(page, encoding="utf-8") as f:
        blocks = re.findall(r"^```python\n(.*?)^```\n", f.read(), re.S | re.M)
    if len(blocks) != 1:
        print(f"{page}: {len(blocks)} Python examples, one expected")
        return 1
    faults = []
    if "NaN" not in json.dumps(DATA) or "-Infinity" not in json.dumps(DATA):
        faults.append("json.dumps no longer writes bare NaN and -Infinity by default")
    try:
        json.dumps(DATA, allow_nan=False)
        faults.append("json.dumps with allow_nan=False wrote NaN")
    except ValueError:
        pass
    with tempfile.TemporaryDirectory() as folder:
        cwd = os.getcwd()
        os.chdir(folder)
        try:
            exec(blocks[0], {"data": DATA})  # pylint: disable=exec-used
        finally:
            os.chdir(cwd)
        with open(os.path.join(folder, "results.json"), encoding="utf-8") as f:
            written = f.read()
        if written != WRITTEN:
            faults.append(f"the example wrote {written!r}, expected {WRITTEN!r}")
        with open(os.path.join(folder, "read.orv"), "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        done = subprocess.run([zephost, "run", "--module", module, "read.orv"], cwd=folder,
                              capture_output=True, text=True, timeout=60)
        if not done.stdout.endswith("• printwave peaks\n" + SHOWN):
            faults.append("the module read the example's file as:\n" + done.stdout)
    for fault in faults:
        print(f"{page}: {fault}")
    if not faults:
        print(f"{page}: the Python example writes what the module reads")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
