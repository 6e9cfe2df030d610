"""A fresh Debian 12 root for the installed-package test, cached as a tarball between runs.

The root holds Debian's minimal apt system plus what the package asks for (its Depends and
Recommends, resolved by apt as a user's `apt install` would, without the dependencies' own
recommendations) and ca-certificates, so that the package itself installs with dpkg alone,
offline, inside the test's network namespace. It comes from the machine's own Debian mirror
(the bookworm entries of its apt sources). The tarball is named after everything that shapes
it, so a change of the package's relations or of the mirror makes a new one.
"""

import glob
import hashlib
import os
import re
import shlex
import subprocess

SUITE = "bookworm"
EXTRA_PACKAGES = ["ca-certificates"]
# Bumped when the way the root is made changes.
RECIPE = "1"


def _deb822_stanzas(text):
    stanza = {}
    key = None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if stanza:
                yield stanza
            stanza, key = {}, None
        elif line[0] in " \t" and key:
            stanza[key] += "\n" + line.strip()
        else:
            key, _, value = line.partition(":")
            key = key.strip()
            stanza[key] = value.strip()


def apt_sources():
    """The machine's Debian 12 binary sources as deb822 text, or None when it has none."""
    keep = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            for stanza in _deb822_stanzas(f.read()):
                suites = [s for s in stanza.get("Suites", "").split()
                          if s == SUITE or s.startswith(SUITE + "-")]
                if ("deb" in stanza.get("Types", "").split() and suites
                        and stanza.get("Enabled", "yes") != "no"):
                    keep.append({"Types": "deb", "URIs": stanza["URIs"],
                                 "Suites": " ".join(suites),
                                 "Components": stanza.get("Components", "main")})
    one_line = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in one_line:
        if not os.path.exists(path):
            continue
        with open(path) as f:
            for line in f:
                line = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
                if len(line) >= 3 and line[0] == "deb" and (
                        line[2] == SUITE or line[2].startswith(SUITE + "-")):
                    keep.append({"Types": "deb", "URIs": line[1], "Suites": line[2],
                                 "Components": " ".join(line[3:]) or "main"})
    if not keep:
        return None
    # Every entry is signed by Debian's archive keys, which the root has from the start.
    return "\n".join("".join(f"{k}: {v}\n" for k, v in entry.items()) +
                     "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
                     for entry in keep)


def package_relations(deb):
    """The package's Depends and Recommends as one relation list for `apt-get satisfy`."""
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Depends", "Recommends"], check=True,
                            capture_output=True, text=True).stdout
    relations = []
    for line in fields.splitlines():
        _, _, value = line.partition(":")
        relations += [r.strip() for r in value.split(",") if r.strip()]
    return ", ".join(relations)


def cached_root(deb, cache_dir, log):
    """The path of a root tarball with what |deb| needs, made with mmdebstrap when missing."""
    sources = apt_sources()
    relations = package_relations(deb)
    key = hashlib.sha256("\0".join(
        [RECIPE, SUITE, sources or "", relations, " ".join(EXTRA_PACKAGES)]).encode()).hexdigest()
    os.makedirs(cache_dir, exist_ok=True)
    tarball = os.path.join(cache_dir, f"root-{key[:16]}.tar")
    if os.path.exists(tarball):
        return tarball
    for old in glob.glob(os.path.join(cache_dir, "root-*.tar*")):
        os.remove(old)
    mirrors = []
    if sources:
        mirrors_file = os.path.join(cache_dir, "sources.sources")
        with open(mirrors_file, "w") as f:
            f.write(sources)
        mirrors = [mirrors_file]
    partial = tarball + ".partial"
    command = [
        "mmdebstrap", "--variant=apt", "--format=tar",
        "--include=" + ",".join(EXTRA_PACKAGES),
        "--aptopt=APT::Install-Recommends \"false\"",
        "--customize-hook=chroot \"$1\" apt-get satisfy -y -q " + shlex.quote(relations),
        SUITE, partial, *mirrors]
    with open(log, "ab") as out:
        out.write(("$ " + shlex.join(command) + "\n").encode())
        out.flush()
        subprocess.run(command, check=True, stdout=out, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL)
    os.rename(partial, tarball)
    return tarball
