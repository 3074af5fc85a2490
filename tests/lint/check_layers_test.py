#!/usr/bin/env python3
"""scripts/check-layers on small trees: what it lets through and what it refuses.

  check_layers_test.py CHECK_LAYERS
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# (what the case shows, {file: text}, layer-exceptions text or None, exit code, fault lines)
CASES = [
    ("an include from a lower layer passes",
     {"src/operations/a.cpp": '#include "store/b.h"\n#include "abi/records.h"\n',
      "src/waves/w.cpp": '#include "bridge/host_bridge.h"\n'}, None, 0, []),
    ("an include from a higher layer fails",
     {"src/store/s.cpp": '#include <vector>\n#include "operations/bodies.h"\n'}, None, 1,
     ["FAULT: src/store/s.cpp: includes operations/bodies.h: store may include abi, common, "
      "json"]),
    ("the store and convert stay away from the host",
     {"src/store/p.cpp": '#include "bridge/outputs.h"\n',
      "src/convert/c.h": '  #  include "bridge/host_bridge.h"\n'}, None, 1,
     ["FAULT: src/convert/c.h: includes bridge/host_bridge.h: convert may include abi, common, "
      "json, waves",
      "FAULT: src/store/p.cpp: includes bridge/outputs.h: store may include abi, common, json"]),
    ("the bottom includes nothing above it",
     {"src/abi/x.h": '#include "common/c.h"\n', "src/common/c.h": '#include "abi/x.h"\n'}, None,
     1, ["FAULT: src/abi/x.h: includes common/c.h: abi may include nothing"]),
    ("the records stay out of the headers below the operations, not out of their sources",
     {"src/waves/d.h": '#include "abi/records.h"\n', "src/waves/d.cpp": '#include "abi/records.h"\n',
      "src/entry/e.h": '#include "abi/records.h"\n'}, None, 1,
     ["FAULT: src/waves/d.h: includes abi/records.h: only headers of entry and operations "
      "include it"]),
    ("rooms inside a layer include only the rooms below them, other layers any of them",
     {"src/json/memory/a.h": '#include "json/json.h"\n',
      "src/json/reading/r.h": '#include "json/writing/w.h"\n#include "json/memory/a.h"\n',
      "src/json/j.h": '#include "json/memory/a.h"\n',
      "src/store/lock/l.h": '#include "store/document_store.h"\n',
      "src/store/s.h": '#include "json/reading/r.h"\n#include "store/lock/l.h"\n'}, None, 1,
     ["FAULT: src/json/memory/a.h: includes json/json.h: json/memory/ may include nothing of "
      "json",
      "FAULT: src/json/reading/r.h: includes json/writing/w.h: json/reading/ may include json, "
      "json/lifetime, json/memory",
      "FAULT: src/store/lock/l.h: includes store/document_store.h: store/lock/ may include "
      "nothing of store"]),
    ("a folder that is no layer fails",
     {"src/misc/m.cpp": "int x;\n"}, None, 1,
     ["FAULT: src/misc/m.cpp: misc/ is no layer: add it to scripts/check-layers"]),
    ("zephost includes no module header",
     {"host/h.cpp": '#include "zephost.h"\n#include "json/json.h"\n#include "../src/abi/x.h"\n'},
     None, 1,
     ["FAULT: host/h.cpp: includes the module's json/json.h",
      "FAULT: host/h.cpp: includes the module's ../src/abi/x.h"]),
    ("a listed exception passes, and is named",
     {"src/store/p.cpp": '#include "bridge/outputs.h"\n'},
     "# comment\nstore/p.cpp -> bridge/outputs.h  # moving\n", 0, []),
    ("a listed exception that no longer occurs fails",
     {"src/store/p.cpp": '#include "json/json.h"\n'}, "store/p.cpp -> bridge/outputs.h\n", 1,
     ["FAULT: scripts/layer-exceptions: store/p.cpp -> bridge/outputs.h no longer occurs: "
      "remove the line"]),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for what, files, exceptions, code, faults in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as repo:
                for name, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(repo, name)), exist_ok=True)
                    with open(os.path.join(repo, name), "w", encoding="utf-8") as f:
                        f.write(text)
                if exceptions is not None:
                    os.makedirs(os.path.join(repo, "scripts"))
                    with open(os.path.join(repo, "scripts", "layer-exceptions"), "w") as f:
                        f.write(exceptions)
                run = subprocess.run([sys.executable, CHECK, repo], capture_output=True,
                                     text=True, check=False)
                lines = run.stdout.splitlines()
                self.assertEqual(run.returncode, code, run.stdout)
                self.assertEqual([l for l in lines if l.startswith("FAULT")], faults)
                if exceptions is not None and code == 0:
                    self.assertIn("known exception: src/store/p.cpp -> bridge/outputs.h", lines)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
