#!/usr/bin/env python3
"""Byte-level checks of the module file as the host loader and the host see it.

  module_file_check.py pe-exports  MODULE.zep
  module_file_check.py pe-imports  MODULE.zep HOST.exe
  module_file_check.py pe-resources MODULE.zep NAME,NAME,...
  module_file_check.py pe-host-version HOST.exe A.B.C.D
  module_file_check.py elf         MODULE.zep

Every expected byte is written out here, independently of the resource table the build uses,
so that a wrong table fails; only the operations' names, in the order the module registers
them, are given by the build from the operation table, so that an operation added there needs
no edit here. Prints one line per fault and exits 1 when there is any.
"""

import struct
import sys

# ---------------------------------------------------------------------------------------
# What the module must carry.

ERROR_TEXTS = [
    b"Json ZEP requires Orvan 8.00 or later.",
    None,  # 10002: says that an unhandled C++ exception occurred
    None,  # 10003: says that a C++ exception occurred
    b"ASSERTion encountered.",
    b"Invalid JSON id.",
    b"Could not create object in path.",
    b"Exactly one input value of either type /A /B /I /N /T or /V must be specified.",
    b"JSON member object already exists",
    b"Error when parsing string to JSON",
    b"Dumping JSON to string failed (This may happen if a string in a json value is not "
    b"UTF8 encoded)",
    b"Invalid type specified.",
    b"Can not convert value to requested type.",
]

HOST_FUNCTIONS = {
    "NewHandle", "GetHandleSize", "SetHandleSize", "MemError", "DisposeHandle", "NewPtr",
    "DisposePtr", "TickCount", "GetOrvanModule",
}
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "version.dll"}
HOST_EXECUTABLE = "orvan64.exe"

US_ENGLISH = 1033
RT_VERSION = 16
RT_MANIFEST = 24

VERSION_STRINGS = {
    "Comments": "Json ZEP is an Orvan Pro extension.",
    "FileDescription": "Json ZEP is an Orvan Pro extension.",
    "FileVersion": "1, 0, 0, 1",
    "InternalName": "Json ZEP",
    "OriginalFilename": "Json.zep",
    "ProductName": "Orvan Pro Json ZEP",
    "ProductVersion": "6, 0, 0, 1",
}
# Left to the project: they must name it.
PROJECT_STRINGS = ("CompanyName", "LegalCopyright")
PROJECT_NAME = "JSON ZEP"


def error_text_resource(texts):
    return b"".join(t + b"\0" for t in texts) + b"\0\0"


def split_error_texts(data):
    """The twelve texts of an error-text resource, or a fault text."""
    if not data.endswith(b"\0\0\0"):
        return None, "does not end in a text terminator and two zero bytes"
    texts = data[:-3].split(b"\0")
    if len(texts) != 12:
        return None, f"holds {len(texts)} texts, 12 expected"
    return texts, None


def check_error_texts(data, where, faults):
    texts, fault = split_error_texts(data)
    if fault:
        faults.append(f"{where}: {fault}")
        return
    for i, (got, want) in enumerate(zip(texts, ERROR_TEXTS)):
        code = 10001 + i
        if want is not None and got != want:
            faults.append(f"{where}: text of {code} is {got!r}, expected {want!r}")
    lower2, lower3 = texts[1].lower(), texts[2].lower()
    if not (b"unhandled" in lower2 and b"c++ exception" in lower2 and b"occurred" in lower2):
        faults.append(f"{where}: text of 10002 {texts[1]!r} does not say that an unhandled "
                      "C++ exception occurred")
    if b"unhandled" in lower3 or not (b"c++ exception" in lower3 and b"occurred" in lower3):
        faults.append(f"{where}: text of 10003 {texts[2]!r} does not say that a C++ exception "
                      "occurred")




def zepc_bytes(operation_names):
    """The operation list: each name, its terminator and the word 0x8070; a zero at the end."""
    return b"".join(n.encode() + b"\0" + b"\x70\x80" for n in operation_names) + b"\0"


ZEPF_BYTES = b"\0\0"
ZEPI_BYTES = struct.pack("<5H", 4, 0, 2, 0, 800)

# ---------------------------------------------------------------------------------------
# A small PE reader: sections, the export and import directories and the resource tree.


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError(f"{path}: not a PE file")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        self.machine, nsections, _, _, _, optsize, self.characteristics = struct.unpack_from(
            "<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        if magic != 0x20B:
            raise ValueError(f"{path}: not a PE32+ (64-bit) image")
        ndirs = struct.unpack_from("<I", d, opt + 108)[0]
        self.dirs = [struct.unpack_from("<II", d, opt + 112 + 8 * i) for i in range(ndirs)]
        self.sections = []
        sec = opt + optsize
        for i in range(nsections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", d, sec + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), va, max(vsize, rawsize), rawptr,
                                  rawsize))

    def offset(self, rva):
        for _, va, size, rawptr, rawsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rawsize:
                    raise ValueError(f"RVA {rva:#x} lies in uninitialised data")
                return rawptr + rva - va
        raise ValueError(f"RVA {rva:#x} outside every section")

    def read(self, rva, size):
        o = self.offset(rva)
        return self.data[o:o + size]

    def cstring(self, rva):
        o = self.offset(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("latin-1")

    def exports(self):
        rva, size = self.dirs[0]
        if rva == 0:
            return []
        (_, _, _, _, _, _, nfunctions, nnames, functions, names, _) = struct.unpack_from(
            "<IIHHIIIIIII", self.data, self.offset(rva))
        result = [self.cstring(struct.unpack_from("<I", self.data, self.offset(names + 4 * i))[0])
                  for i in range(nnames)]
        if nfunctions != nnames:
            result.append(f"<{nfunctions - nnames} exports by ordinal only>")
        return result

    def imports(self):
        """{dll name: [function names]} in the file's order."""
        rva, _ = self.dirs[1]
        result = {}
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            table = lookup or thunks
            functions = []
            while True:
                entry = struct.unpack_from("<Q", self.data, self.offset(table))[0]
                if entry == 0:
                    break
                if entry & (1 << 63):
                    functions.append(f"#{entry & 0xFFFF}")
                else:
                    functions.append(self.cstring((entry & 0x7FFFFFFF) + 2))
                table += 8
            result[self.cstring(name)] = functions
            rva += 20
        return result

    def resources(self):
        """{(type, id, language): bytes}; names as upper-case strings, numbers as ints."""
        base, _ = self.dirs[2]
        result = {}
        if base == 0:
            return result

        def entries(offset):
            o = self.offset(base + offset)
            named, ids = struct.unpack_from("<HH", self.data, o + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, o + 16 + 8 * i)
                if name & 0x80000000:
                    so = self.offset(base + (name & 0x7FFFFFFF))
                    n = struct.unpack_from("<H", self.data, so)[0]
                    key = self.data[so + 2:so + 2 + 2 * n].decode("utf-16-le")
                else:
                    key = name
                yield key, target

        for rtype, t in entries(0):
            for rid, n in entries(t & 0x7FFFFFFF):
                for lang, leaf in entries(n & 0x7FFFFFFF):
                    if leaf & 0x80000000:
                        raise ValueError("resource tree deeper than type/id/language")
                    drva, dsize = struct.unpack_from("<II", self.data, self.offset(base + leaf))
                    result[(rtype, rid, lang)] = self.read(drva, dsize)
        return result


# ---------------------------------------------------------------------------------------
# The version block: nested (length, value length, type, key, value, children) nodes.


def parse_version_node(data, offset=0):
    length, vlength, vtype = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    p = offset + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    if vtype == 1:  # text: the value length counts 16-bit characters, terminator included
        value = data[p:p + 2 * vlength].decode("utf-16-le")
        p += 2 * vlength
    else:
        value = data[p:p + vlength]
        p += vlength
    p = (p + 3) & ~3
    children = []
    while p < end:
        child, p = parse_version_node(data, p)
        children.append(child)
        p = (p + 3) & ~3
    return (key, vtype, value, children), end


def fixed_file_info(node):
    key, _, value, _ = node
    if key != "VS_VERSION_INFO" or len(value) != 52:
        return None
    fields = struct.unpack("<13I", value)
    return fields


def version_words(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check_version_block(data, faults):
    try:
        root, _ = parse_version_node(data)
    except (struct.error, UnicodeDecodeError, IndexError) as e:
        faults.append(f"version block unreadable: {e}")
        return
    fixed = fixed_file_info(root)
    if fixed is None:
        faults.append("version block: no 52-byte fixed file information")
        return
    if fixed[0] != 0xFEEF04BD:
        faults.append(f"version block: signature {fixed[0]:#x}")
    if version_words(fixed[2], fixed[3]) != (1, 0, 0, 1):
        faults.append(f"file version {version_words(fixed[2], fixed[3])}, expected 1.0.0.1")
    if version_words(fixed[4], fixed[5]) != (6, 0, 0, 1):
        faults.append(f"product version {version_words(fixed[4], fixed[5])}, expected 6.0.0.1")
    children = {c[0]: c for c in root[3]}
    strings = children.get("StringFileInfo")
    tables = {c[0]: c for c in strings[3]} if strings else {}
    if set(tables) != {"040904b0"}:
        faults.append(f"string tables {sorted(tables)}, expected only 040904b0")
    values = {}
    for key, _, value, _ in tables.get("040904b0", (None, None, None, []))[3]:
        values[key] = value.rstrip("\0")
    for key, want in VERSION_STRINGS.items():
        if values.get(key) != want:
            faults.append(f"version string {key} is {values.get(key)!r}, expected {want!r}")
    for key in PROJECT_STRINGS:
        if PROJECT_NAME not in values.get(key, ""):
            faults.append(f"version string {key} is {values.get(key)!r}: must name the project")
    unexpected = set(values) - set(VERSION_STRINGS) - set(PROJECT_STRINGS)
    if unexpected:
        faults.append(f"unexpected version strings {sorted(unexpected)}")
    var = children.get("VarFileInfo")
    translation = [c for c in (var[3] if var else []) if c[0] == "Translation"]
    if len(translation) != 1 or translation[0][2] != struct.pack("<HH", 0x0409, 0x04B0):
        faults.append(f"translation {translation}, expected 0x0409 0x04b0")


def check_manifest(data, faults):
    text = data.decode("utf-8", "replace")
    if 'level="asInvoker"' not in text or 'uiAccess="false"' not in text:
        faults.append("manifest does not ask for asInvoker without UI access")
    if text.count("requestedExecutionLevel") != 1:
        faults.append("manifest must hold exactly one requested execution level")


# ---------------------------------------------------------------------------------------
# Commands.


def pe_exports(module, faults):
    exports = PeFile(module).exports()
    if exports != ["ZEPMain"]:
        faults.append(f"exports {exports}, expected ZEPMain alone")


def pe_imports(module, host, faults):
    imports = PeFile(module).imports()
    host_exports = set(PeFile(host).exports())
    by_lower = {}
    for dll, functions in imports.items():
        by_lower.setdefault(dll.lower(), []).extend(functions)
    for dll in sorted(set(by_lower) - SYSTEM_DLLS - {HOST_EXECUTABLE}):
        faults.append(f"imports from {dll}: only {sorted(SYSTEM_DLLS)} and Orvan64.exe allowed")
    from_host = set(by_lower.get(HOST_EXECUTABLE, []))
    if from_host != HOST_FUNCTIONS:
        faults.append(f"imports from Orvan64.exe {sorted(from_host)}, "
                      f"expected {sorted(HOST_FUNCTIONS)}")
    for function in sorted(from_host - host_exports):
        faults.append(f"{function} is imported from Orvan64.exe, which does not export it")
    for dll, functions in sorted(imports.items()):
        print(f"{dll}: {len(functions)} functions")


def pe_resources(module, operations, faults):
    resources = PeFile(module).resources()
    expected = {
        ("STR#", 1100, US_ENGLISH): None,  # checked text by text
        ("ZEPC", 1100, US_ENGLISH): zepc_bytes(operations.split(",")),
        ("ZEPF", 1100, US_ENGLISH): ZEPF_BYTES,
        ("ZEPI", 1100, US_ENGLISH): ZEPI_BYTES,
        (RT_VERSION, 1, US_ENGLISH): None,
        (RT_MANIFEST, 2, US_ENGLISH): None,
    }
    for key in sorted(set(resources) - set(expected), key=str):
        faults.append(f"unexpected resource {key}")
    for key, want in expected.items():
        if key not in resources:
            faults.append(f"missing resource {key}")
            continue
        got = resources[key]
        if want is not None and got != want:
            faults.append(f"resource {key}: {got.hex(' ')}\n  expected {want.hex(' ')}")
    if ("STR#", 1100, US_ENGLISH) in resources:
        check_error_texts(resources[("STR#", 1100, US_ENGLISH)], "STR# 1100", faults)
    if (RT_VERSION, 1, US_ENGLISH) in resources:
        check_version_block(resources[(RT_VERSION, 1, US_ENGLISH)], faults)
    if (RT_MANIFEST, 2, US_ENGLISH) in resources:
        check_manifest(resources[(RT_MANIFEST, 2, US_ENGLISH)], faults)
    for key in sorted(resources, key=str):
        print(f"resource {key}: {len(resources[key])} bytes")


def pe_host_version(host, version, faults):
    want = tuple(int(p) for p in version.split("."))
    resources = PeFile(host).resources()
    blocks = [v for (t, _, _), v in resources.items() if t == RT_VERSION]
    if len(blocks) != 1:
        faults.append(f"{host}: {len(blocks)} version blocks, expected 1")
        return
    fixed = fixed_file_info(parse_version_node(blocks[0])[0])
    got = version_words(fixed[2], fixed[3]) if fixed else None
    if got != want:
        faults.append(f"{host}: file version {got}, expected {want}")


def elf(module, faults):
    with open(module, "rb") as f:
        d = f.read()
    if d[:4] != b"\x7fELF" or d[4] != 2 or d[5] != 1:
        faults.append(f"{module}: not a 64-bit little-endian ELF file")
        return
    shoff = struct.unpack_from("<Q", d, 0x28)[0]
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", d, 0x3A)
    sections = []
    for i in range(shnum):
        name, stype, flags, _, offset, size, link, _, _, entsize = struct.unpack_from(
            "<IIQQQQIIQQ", d, shoff + i * shentsize)
        sections.append([name, stype, flags, offset, size, link, entsize])
    strtab = sections[shstrndx]
    for s in sections:
        s[0] = d[strtab[3] + s[0]:d.index(b"\0", strtab[3] + s[0])].decode()
    by_name = {s[0]: s for s in sections}

    rsrc = by_name.get(".zep_rsrc")
    if rsrc is None:
        faults.append("no section .zep_rsrc")
    else:
        data = d[rsrc[3]:rsrc[3] + rsrc[4]]
        check_error_texts(data, ".zep_rsrc", faults)
        if split_error_texts(data)[0] is not None:
            texts = split_error_texts(data)[0]
            if error_text_resource(texts) != data:
                faults.append(".zep_rsrc: bytes after the texts")
        print(f"section .zep_rsrc: {len(data)} bytes")

    SHN_UNDEF = 0
    dynsym = by_name.get(".dynsym")
    defined = []
    if dynsym is not None:
        dynstr = sections[dynsym[5]]
        for i in range(1, dynsym[4] // dynsym[6]):
            name, info, _, shndx, _, _ = struct.unpack_from(
                "<IBBHQQ", d, dynsym[3] + i * dynsym[6])
            if shndx != SHN_UNDEF and (info >> 4) != 0:  # defined, not local
                defined.append(d[dynstr[3] + name:d.index(b"\0", dynstr[3] + name)].decode())
    if defined != ["ZEPMain"]:
        faults.append(f"dynamic symbols defined: {defined}, expected ZEPMain alone")


def main(argv):
    commands = {
        "pe-exports": (pe_exports, 1),
        "pe-imports": (pe_imports, 2),
        "pe-resources": (pe_resources, 2),
        "pe-host-version": (pe_host_version, 2),
        "elf": (elf, 1),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) != 2 + commands[argv[1]][1]:
        print(__doc__, file=sys.stderr)
        return 2
    faults = []
    command, _ = commands[argv[1]]
    try:
        command(*argv[2:], faults)
    except (ValueError, struct.error, IndexError) as e:
        faults.append(f"unreadable file: {e}")
    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
