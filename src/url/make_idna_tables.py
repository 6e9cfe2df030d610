#!/usr/bin/env python3
"""Writes the C++ tables of the IDNA host steps from Debian's Unicode data.

usage: make_idna_tables.py UTS46DATA_PY UCD_DIR OUTPUT_CPP

UTS46DATA_PY is the UTS #46 mapping table as python3-idna ships it (idna/uts46data.py: one
row per range, its first code point, status letter and mapping); UCD_DIR is the Unicode
Character Database of package unicode-data (/usr/share/unicode).
"""

import importlib.util
import os
import sys

# The URL host steps use UTS #46 without STD3 rules and non-transitionally: a deviation is
# valid, and the STD3 statuses count as what they would be without those rules.
STATUS = {"V": "Valid", "D": "Valid", "M": "Mapped", "I": "Ignored", "X": "Disallowed"}

BIDI = ["L", "R", "AL", "AN", "EN", "ES", "CS", "ET", "ON", "BN", "NSM"]
JOINING = ["L", "D", "R", "T"]


def load_uts46(path):
    spec = importlib.util.spec_from_file_location("uts46data", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.uts46data, module.__version__


def mapping_rows(rows):
    """(first, status, mapping) ranges, adjacent equal ones merged."""
    out = []
    for row in rows:
        first, letter = row[0], row[1]
        mapping = row[2] if len(row) > 2 else None
        if letter == "3":
            status = "Mapped" if mapping is not None else "Valid"
        else:
            status = STATUS[letter]
        if status != "Mapped":
            mapping = None
        if out and out[-1][1] == status and out[-1][2] == mapping:
            continue
        out.append((first, status, mapping))
    return out


def ranges(path):
    """(first, last, value) of a UCD property file: "XXXX..YYYY ; value # comment"."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            span = fields[0].split("..")
            first = int(span[0], 16)
            last = int(span[-1], 16)
            yield first, last, fields[1:]


MAX_SPAN = 0xFFFF


def merged(items):
    """Joins adjacent (first, last, value) ranges of one value, none spanning more than
    MAX_SPAN + 1 code points."""
    out = []
    for first, last, value in sorted(items):
        if out and out[-1][1] + 1 == first and out[-1][2] == value:
            first = out.pop()[0]
        while last - first > MAX_SPAN:
            out.append((first, first + MAX_SPAN, value))
            first += MAX_SPAN + 1
        out.append((first, last, value))
    return out


def main():
    uts46_path, ucd, output = sys.argv[1:4]
    rows, version = load_uts46(uts46_path)
    mapping = mapping_rows(rows)

    ccc = merged((f, l, int(v[0])) for f, l, v in
                 ranges(os.path.join(ucd, "extracted", "DerivedCombiningClass.txt"))
                 if int(v[0]) != 0)
    bidi = merged((f, l, v[0]) for f, l, v in
                  ranges(os.path.join(ucd, "extracted", "DerivedBidiClass.txt"))
                  if v[0] in BIDI)
    joining = merged((f, l, v[0]) for f, l, v in
                     ranges(os.path.join(ucd, "extracted", "DerivedJoiningType.txt"))
                     if v[0] in JOINING)
    marks = merged((f, l, 0) for f, l, v in
                   ranges(os.path.join(ucd, "extracted", "DerivedGeneralCategory.txt"))
                   if v[0] in ("Mn", "Mc", "Me"))
    excluded = set()
    for f, l, v in ranges(os.path.join(ucd, "DerivedNormalizationProps.txt")):
        if v[0] == "Full_Composition_Exclusion":
            excluded.update(range(f, l + 1))

    decompositions = []
    with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            if fields[5] and not fields[5].startswith("<"):
                parts = [int(x, 16) for x in fields[5].split()]
                decompositions.append((int(fields[0], 16), parts + [0] * (2 - len(parts))))
    compositions = sorted((parts[0], parts[1], cp) for cp, parts in decompositions
                          if parts[1] != 0 and cp not in excluded)

    text = []
    offsets = {}
    entries = []
    for first, status, target in mapping:
        offset, length = 0, 0
        if target is not None:
            if target not in offsets:
                offsets[target] = len(text)
                text.extend(ord(c) for c in target)
            offset, length = offsets[target], len(target)
        entries.append((first, status, offset, length))
    assert max(e[3] for e in entries) < 256 and len(text) <= 0xFFFF

    def table(name, kind, items, per_line=4):
        lines = [f"constexpr {kind} k_{name}[] = {{"]
        for i in range(0, len(items), per_line):
            lines.append("    " + " ".join(items[i:i + per_line]))
        lines.append("};")
        lines.append(f"}}  // namespace\nconst std::span<const {kind}> {name}{{k_{name}}};\n"
                     "namespace {")
        return "\n".join(lines)

    out = [
        "// Generated by src/url/make_idna_tables.py; do not edit.",
        f"// UTS #46 mapping table {version} (python3-idna); Unicode Character Database of",
        "// package unicode-data.",
        '#include "url/idna_tables.h"',
        "",
        "namespace torvanel::url::idna_tables {",
        "namespace {",
        table("mapping", "MappingRange",
              [f"{{0x{f:X}, {o}, {n}, Status::{s}}}," for f, s, o, n in entries]),
        table("mapping_text", "char32_t", [f"0x{c:X}," for c in text], 10),
        table("combining_classes", "Range",
              [f"{{0x{f:X}, {l - f}, {v}}}," for f, l, v in ccc]),
        table("bidi_classes", "Range",
              [f"{{0x{f:X}, {l - f}, {BIDI.index(v) + 1}}}," for f, l, v in bidi]),
        table("joining_types", "Range",
              [f"{{0x{f:X}, {l - f}, {JOINING.index(v) + 1}}}," for f, l, v in joining]),
        table("marks", "Range", [f"{{0x{f:X}, {l - f}, 1}}," for f, l, _ in marks]),
        table("decompositions", "Decomposition",
              [f"{{0x{cp:X}, 0x{a:X}, 0x{b:X}}}," for cp, (a, b) in sorted(decompositions)], 3),
        table("compositions", "Composition",
              [f"{{0x{a:X}, 0x{b:X}, 0x{cp:X}}}," for a, b, cp in compositions], 3),
        "}  // namespace",
        "}  // namespace torvanel::url::idna_tables",
        "",
    ]
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
