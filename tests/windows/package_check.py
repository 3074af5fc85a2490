#!/usr/bin/env python3
"""Checks the Windows package: one ZIP whose one folder holds exactly the module, the licence,
the install note and the reference pages, and whose module is byte for byte the file the
Windows suite tested (given by its SHA-256, taken before the package was built).

    package_check.py ZIP --module-sha256 HEX --licence LICENSE --pages DOCS_DIR
"""
import argparse
import hashlib
import os
import sys
import zipfile

# The pages the operations' pages link to, besides the operations' own.
LINKED_PAGES = ("errors.md", "paths.md", "waves.md")


def expected_files(pages_dir):
    operations = sorted(name for name in os.listdir(os.path.join(pages_dir, "operations"))
                        if name.endswith(".md"))
    return ({"JSON-64.zep", "LICENSE.txt", "INSTALL.txt"}
            | {"docs/" + name for name in LINKED_PAGES}
            | {"docs/operations/" + name for name in operations})


def check(zip_path, module_sha256, licence, pages_dir):
    """The faults found, as lines; none for a good package."""
    faults = []
    with zipfile.ZipFile(zip_path) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        folders = {n.split("/", 1)[0] for n in z.namelist()}
        if len(folders) != 1:
            return [f"the ZIP holds {len(folders)} top-level entries, one folder expected: "
                    + ", ".join(sorted(folders))]
        (folder,) = folders
        inside = {n[len(folder) + 1:] for n in names}
        want = expected_files(pages_dir)
        for name in sorted(want - inside):
            faults.append(f"missing: {folder}/{name}")
        for name in sorted(inside - want):
            faults.append(f"not expected: {folder}/{name}")
        if "JSON-64.zep" in inside:
            got = hashlib.sha256(z.read(folder + "/JSON-64.zep")).hexdigest()
            if got != module_sha256.lower():
                faults.append(f"the module is not the tested one: SHA-256 {got}, "
                              f"tested {module_sha256.lower()}")
        if "LICENSE.txt" in inside:
            with open(licence, "rb") as f:
                if z.read(folder + "/LICENSE.txt") != f.read():
                    faults.append("LICENSE.txt is not the repository's licence")
        if "INSTALL.txt" in inside:
            note = z.read(folder + "/INSTALL.txt").decode("utf-8", "replace")
            for word in ("JSON-64.zep", "JSONZEP_Version", "Restart", "@"):
                present = word.lower() in note.lower()
                if present != (word != "@"):
                    faults.append("INSTALL.txt " + ("still holds a placeholder (@)" if word == "@"
                                                    else f"does not mention {word}"))
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("--module-sha256", required=True)
    parser.add_argument("--licence", required=True)
    parser.add_argument("--pages", required=True)
    args = parser.parse_args()
    faults = check(args.zip, args.module_sha256, args.licence, args.pages)
    for fault in faults:
        print(f"{args.zip}: {fault}")
    if not faults:
        print(f"{args.zip}: the module as tested, the licence, the install note and "
              f"{len(expected_files(args.pages)) - 3} pages")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
