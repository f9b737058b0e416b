#!/usr/bin/env python3
"""Fails when an #include runs upward: a file of one layer including a header of a layer that
the table in docs/architecture.md does not let it reach; and when a source file lies in no
layer of the table. The table is read from the document
itself, so the rule the document states and the rule the suite checks cannot drift apart.

Usage: check_includes.py SOURCE_ROOT
"""

import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROW = re.compile(r"^\|\s*`([^`]+)/`\s*\|(.*)\|\s*$")


def read_table(doc_path):
    """The rows between the two markers: | `folder/` | `other/`, ... | (or "any")."""
    layers = {}
    inside = False
    with open(doc_path, encoding="utf-8") as doc:
        for number, line in enumerate(doc, 1):
            if "<!-- layers:begin -->" in line:
                inside = True
                continue
            if "<!-- layers:end -->" in line:
                break
            if not inside:
                continue
            m = ROW.match(line.strip())
            if not m:
                continue
            folder, reach = m.group(1), m.group(2).strip()
            if reach == "any":
                layers[folder] = None
            else:
                layers[folder] = set(re.findall(r"`([^`]+)/`", reach))
    if not layers:
        sys.exit(f"{doc_path}: no layer table between <!-- layers:begin --> and <!-- layers:end -->")
    for folder, reach in layers.items():
        unknown = (reach or set()) - set(layers)
        if unknown:
            sys.exit(f"{doc_path}: layer {folder}/ may include {sorted(unknown)}, which the table does not list")
    return layers


def tracked_sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
        files = [f for f in out.decode().split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        # A source tree without its history (an exported archive): every file on disk.
        files = []
        for d, subdirs, names in os.walk(root):
            subdirs[:] = [s for s in subdirs if not s.startswith(".") and s != "build"]
            files += [os.path.relpath(os.path.join(d, n), root) for n in names]
    return sorted(f for f in files if f.endswith(SOURCE_SUFFIXES))


def layer_of(path, layers):
    """The longest folder of the table that holds `path`; None outside every layer."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(including, target, files, by_name, layers):
    """The tracked file an include names, looked up as the compiler does: beside the including
    file, then under the root and every layer's include/ folder. A header generated into the
    build counts as its folder's when its path starts with a layer's folder. None: a system or
    third-party header."""
    here = os.path.dirname(including)
    candidates = [os.path.normpath(os.path.join(here, target)), os.path.normpath(target)]
    candidates += [f"{folder}/include/{target}" for folder in layers]
    for c in candidates:
        if c in files:
            return c
    first = target.split("/")[0]
    if "/" in target and any(f == first or f.startswith(first + "/") for f in layers):
        return target
    # A private header reached through a target's own include folder ("module_objects.h").
    same = by_name.get(os.path.basename(target), [])
    if "/" not in target and len(same) == 1:
        return same[0]
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    doc = os.path.join(root, "docs", "architecture.md")
    layers = read_table(doc)
    files = tracked_sources(root)
    file_set = set(files)
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)

    faults = []
    checked = 0
    for path in files:
        mine = layer_of(path, layers)
        if mine is None:
            # A new folder of code takes its place in the table before it takes any include.
            faults.append(f"{path}: in no layer of the table (docs/architecture.md): add its folder there")
            continue
        if layers[mine] is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(path, m.group(2), file_set, by_name, layers)
                if target is None:
                    continue
                theirs = layer_of(target, layers)
                checked += 1
                if theirs is None or theirs == mine or theirs in layers[mine]:
                    continue
                faults.append(f"{path}:{number}: {mine}/ includes \"{m.group(2)}\" of {theirs}/, "
                              f"which {mine}/ may not reach (docs/architecture.md, the layer table)")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} fault(s) against the layer table")
        return 1
    print(f"{checked} includes between project files follow the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
