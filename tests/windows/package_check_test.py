#!/usr/bin/env python3
"""The package check on made-up packages: a good one passes, and each fault a package could
have (a file missing or extra, another module, another licence, a note with a placeholder
left, two folders) is found."""
import hashlib
import os
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_check  # noqa: E402

MODULE = b"MZ tested module"
NOTE = b"Copy JSON-64.zep into the folder ... Restart Orvan ... JSONZEP_Version ...\n"


def make(root, name, files):
    path = os.path.join(root, name)
    with zipfile.ZipFile(path, "w") as z:
        for inside, data in files.items():
            z.writestr(inside, data)
    return path


def main():
    with tempfile.TemporaryDirectory() as root:
        pages = os.path.join(root, "docs")
        os.makedirs(os.path.join(pages, "operations"))
        for name in ("JSONZEP_New.md", "JSONZEP_Dump.md"):
            open(os.path.join(pages, "operations", name), "w").close()
        licence = os.path.join(root, "LICENSE")
        with open(licence, "wb") as f:
            f.write(b"MIT License\n")
        good = {"P/JSON-64.zep": MODULE, "P/LICENSE.txt": b"MIT License\n", "P/INSTALL.txt": NOTE,
                "P/docs/errors.md": b"", "P/docs/paths.md": b"", "P/docs/waves.md": b"",
                "P/docs/operations/JSONZEP_New.md": b"",
                "P/docs/operations/JSONZEP_Dump.md": b""}
        sha = hashlib.sha256(MODULE).hexdigest()

        def variant(**changes):
            files = dict(good)
            for inside, data in changes.items():
                inside = "P/" + inside.replace("__", "/").replace("_dot_", ".")
                if data is None:
                    del files[inside]
                else:
                    files[inside] = data
            return files

        cases = [
            ("good", good, []),
            ("a page missing", variant(docs__operations__JSONZEP_Dump_dot_md=None),
             ["missing: P/docs/operations/JSONZEP_Dump.md"]),
            ("the help file too", variant(**{"JSON-64_dot_help": b""}),
             ["not expected: P/JSON-64.help"]),
            ("another module", variant(**{"JSON-64_dot_zep": b"MZ rebuilt"}),
             ["the module is not the tested one: SHA-256 "
              + hashlib.sha256(b"MZ rebuilt").hexdigest() + ", tested " + sha]),
            ("another licence", variant(LICENSE_dot_txt=b"GPL\n"),
             ["LICENSE.txt is not the repository's licence"]),
            ("a placeholder left", variant(INSTALL_dot_txt=NOTE + b"@PROJECT_VERSION@\n"),
             ["INSTALL.txt still holds a placeholder (@)"]),
            ("no version check", variant(INSTALL_dot_txt=b"Copy JSON-64.zep. Restart.\n"),
             ["INSTALL.txt does not mention JSONZEP_Version"]),
            ("two folders", {**good, "Q/x": b""},
             ["the ZIP holds 2 top-level entries, one folder expected: P, Q"]),
        ]
        failed = 0
        for index, (what, files, want) in enumerate(cases):
            got = package_check.check(make(root, f"{index}.zip", files), sha, licence, pages)
            if got != want:
                failed += 1
                print(f"{what}: found {got}, expected {want}")
        print(f"{len(cases) - failed} of {len(cases)} made-up packages judged as expected")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
