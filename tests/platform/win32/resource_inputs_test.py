#!/usr/bin/env python3
"""The program's resources are compiled again when a file they embed changes (the icon, the
manifest): every file the resource script names must be an input of its object in the build
graph, since windres's dependency file lists none of them.

usage: resource_inputs_test.py NINJA BUILD_DIR RESOURCE_SCRIPT"""
import re
import subprocess
import sys

NINJA, BUILD_DIR, SCRIPT = sys.argv[1:4]


def ninja(*arguments):
    return subprocess.run([NINJA, "-C", BUILD_DIR, *arguments], check=True, capture_output=True,
                          text=True).stdout


with open(SCRIPT, encoding="utf-8") as script:
    # The files embedded by name: lines such as 32512 ICON "path" and 1 24 "path".
    embedded = re.findall(r'^[ \t]*\w+[ \t]+\w+[ \t]+"([^"]+)"[ \t]*$', script.read(), re.M)
objects = [line.split(":")[0] for line in ninja("-t", "targets", "all").splitlines()
           if line.split(":")[0].endswith(SCRIPT.rsplit("/", 1)[-1] + ".res")]
if len(embedded) < 2 or len(objects) != 1:
    sys.exit(f"FAIL: expected the icon and manifest of one resource object "
             f"(files {embedded}, objects {objects})")
query = ninja("-t", "query", objects[0])
inputs = query.split("outputs:")[0]
missing = [path for path in embedded if path not in inputs.split()]
if missing:
    sys.exit(f"FAIL: {objects[0]} is not rebuilt when these change: {missing}\n{query}")
print(f"ok: {objects[0]} follows {embedded}")
