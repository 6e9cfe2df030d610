#!/usr/bin/env python3
"""What the shipped Windows program must be: stripped, its debug information in a separate
file that gdb finds through the debug link, no build folder named anywhere in it (fatal
reports name src/... paths), and a manifest that runs it with the user's own rights, as the
installer's does.
Arguments: the program, the source tree, the build tree, the installer."""
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib

EXE, SOURCE_ROOT, BUILD_ROOT, SETUP = sys.argv[1:5]
failures = []


def check(condition, message):
    print(("ok: " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        (header,) = struct.unpack_from("<I", self.data, 0x3C)
        assert self.data[header:header + 4] == b"PE\0\0", f"{path} is no PE file"
        (_, count, _, self.symbol_table, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", self.data, header + 4)
        optional = header + 24
        # The resource table is the third data directory of a PE32+ header.
        self.resource_rva, _ = struct.unpack_from("<II", self.data, optional + 112 + 2 * 8)
        self.sections = {}
        for i in range(count):
            entry = optional + optional_size + 40 * i
            raw_name = self.data[entry:entry + 8].rstrip(b"\0").decode()
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", self.data,
                                                                         entry + 8)
            if raw_name.startswith("/"):  # a long name, kept in the string table
                strings = self.symbol_table + 18 * self.symbol_count
                offset = strings + int(raw_name[1:])
                raw_name = self.data[offset:self.data.index(b"\0", offset)].decode()
            self.sections[raw_name] = (rva, virtual_size, raw_offset, raw_size)

    def section(self, name):
        _, virtual_size, offset, raw_size = self.sections[name]
        return self.data[offset:offset + min(virtual_size, raw_size)]

    def at_rva(self, rva, size):
        for start, virtual_size, offset, _ in self.sections.values():
            if start <= rva < start + virtual_size:
                return self.data[offset + rva - start:offset + rva - start + size]
        raise ValueError(f"no section holds RVA {rva:#x}")

    def resource(self, kind, ident):
        """The data of the first language of resource |kind| / |ident|."""
        table = self.at_rva(self.resource_rva, 1 << 20)

        def entries(offset):
            named, numbered = struct.unpack_from("<HH", table, offset + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", table, offset + 16 + 8 * i)
                yield name, target

        def find(offset, wanted):
            for name, target in entries(offset):
                if wanted is None or name == wanted:
                    return target
            return None

        level = 0
        for wanted in (kind, ident, None):
            target = find(level, wanted)
            if target is None:
                return None
            level = target & 0x7FFFFFFF
        rva, size = struct.unpack_from("<II", table, level)
        return self.at_rva(rva, size)


exe = Pe(EXE)

# Stripped: no debug sections, no symbol table.
debug_sections = [name for name in exe.sections if name.startswith(".debug")]
check(not debug_sections, f"no debug sections in the program ({debug_sections})")
check(exe.symbol_count == 0, f"no symbol table in the program ({exe.symbol_count} symbols)")

# The debug link: a file name, padding to four bytes, the CRC-32 of that file.
check(".gnu_debuglink" in exe.sections, "the program has a .gnu_debuglink section")
if ".gnu_debuglink" in exe.sections:
    link = exe.section(".gnu_debuglink")
    name = link[:link.index(b"\0")].decode()
    (crc,) = struct.unpack_from("<I", link, (len(name) + 4) // 4 * 4)
    debug_path = EXE.rsplit("/", 1)[0] + "/" + name
    check(name == EXE.rsplit("/", 1)[1] + ".debug", f"the link names the debug file ({name})")
    with open(debug_path, "rb") as f:
        check(zlib.crc32(f.read()) == crc, "the link's checksum is the debug file's")
    check(".debug_info" in Pe(debug_path).sections, "the debug file holds the debug information")
    gdb = subprocess.run(["gdb", "-nx", "-batch", "-ex", "info line main", EXE],
                         capture_output=True, text=True, check=False)
    check('"src/shell/main.cpp"' in gdb.stdout,
          f"gdb finds main's line through the link ({gdb.stdout.strip() or gdb.stderr.strip()})")

# No build folder in the program; the fatal reports' places are relative to the source tree.
for root in sorted({SOURCE_ROOT.rstrip("/"), BUILD_ROOT.rstrip("/")}):
    for encoding in ("utf-8", "utf-16-le"):
        check(root.encode(encoding) not in exe.data, f"{root} ({encoding}) is not in the program")
check(b"\0src/shell/startup.cpp\0" in exe.data, "the fatal reports name src/shell/startup.cpp")

# The manifests: the user's own rights (wine would not ask for more, Windows would), and the
# program's still has the common controls of the task dialog.
NS = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}


def manifest_of(name, pe):
    data = pe.resource(24, 1)
    check(data is not None, f"the {name} has manifest resource 1")
    if data is None:
        return None
    root = ElementTree.fromstring(data)
    levels = [e.get("level") for e in root.iterfind(
        "v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", NS)]
    check(levels == ["asInvoker"], f"the {name}'s requestedExecutionLevel is asInvoker ({levels})")
    return root


manifest = manifest_of("program", exe)
if manifest is not None:
    controls = [e.get("version") for e in manifest.iterfind(
        "v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", NS)
        if e.get("name") == "Microsoft.Windows.Common-Controls"]
    check(controls == ["6.0.0.0"], f"the common controls 6.0.0.0 stay a dependency ({controls})")
manifest_of("installer", Pe(SETUP))

print(f"{len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
