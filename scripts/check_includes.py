#!/usr/bin/python3
"""check_includes.py - holds the tree's includes against the house that
docs/architecture.md draws.

The document's table "includes of ours" gives, for each folder, what it may
include: "itself", other folders (`name/`) and single files (`name/file.h`).
This script reads every C and C++ file of the folders the table names and
fails, one line a fault, when
  - a file lies in a folder the table does not name (the document lags);
  - a file includes one of ours the table does not allow it (an arrow up);
  - files of one folder include each other in a circle (rooms with no
    order between them);
  - a folder that holds only subfolders and `main.cpp` holds anything else.

    scripts/check_includes.py [ROOT]      (default: the repository's top)
Exit status 0 when the tree keeps the house, 1 when it does not.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), ".."))
DOC = os.path.join(ROOT, "docs", "architecture.md")
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
TICKED = re.compile(r"`([^`]+)`")


def read_table():
    """{folder: (allowed folders, allowed files)} from the document."""
    rows = {}
    in_table = False
    for line in open(DOC, encoding="utf-8"):
        if line.startswith("| folder | includes of ours |"):
            in_table = True
            continue
        if in_table:
            if not line.startswith("|"):
                break
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 2 or set(cells[0]) <= set("-: "):
                continue
            folders = [t for t in TICKED.findall(cells[0]) if t.endswith("/")]
            allowed = TICKED.findall(cells[1])
            for folder in folders:
                dirs = {a for a in allowed if a.endswith("/")}
                files = {a for a in allowed if not a.endswith("/")}
                if "itself" in cells[1]:
                    dirs.add(folder)
                rows[folder.rstrip("/")] = (dirs, files)
    return rows


def folder_of(path, rows):
    """The deepest folder of the table that holds path, or None."""
    best = None
    for folder in rows:
        if path.startswith(folder + "/") and "/" not in path[len(folder) + 1:]:
            best = folder
    return best


def main():
    rows = read_table()
    if not rows:
        print(f"check_includes: no table 'includes of ours' in {DOC}")
        return 1
    faults = []
    sources = []
    tops = {f.split("/")[0] for f in rows}
    for top in sorted(tops):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if SOURCE.search(name):
                    sources.append(os.path.relpath(os.path.join(dirpath, name), ROOT))

    edges = {}
    for path in sources:
        folder = folder_of(path, rows)
        if folder is None:
            faults.append(f"{path}: its folder has no row in docs/architecture.md")
            continue
        dirs, files = rows[folder]
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        room = os.path.splitext(path)[0]
        for target in INCLUDE.findall(text):
            if not os.path.isfile(os.path.join(ROOT, target)):
                continue  # a file beside the includer or the system's
            target_folder = os.path.dirname(target)
            if target_folder == folder:
                other = os.path.splitext(target)[0]
                if other != room:
                    edges.setdefault(room, set()).add(other)
                continue
            if target in files or any(target.startswith(d) for d in dirs if d != folder + "/"):
                continue
            faults.append(f"{path}: includes {target}, which {folder}/ may not")

    # Circles among the rooms of one folder (Tarjan's strongly connected parts).
    index, low, stack, on_stack, counter = {}, {}, [], set(), [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                faults.append("a circle of includes: " + " <-> ".join(sorted(part)))

    for v in sorted(edges):
        if v not in index:
            visit(v)

    # A folder of rooms keeps only main.cpp (and its build files) at its top.
    for top in sorted(tops):
        subfolders = {f for f in rows if f.startswith(top + "/")}
        if not subfolders:
            continue
        for name in sorted(os.listdir(os.path.join(ROOT, top))):
            if SOURCE.search(name) and name != "main.cpp":
                faults.append(f"{top}/{name}: {top}/ holds only main.cpp and its folders")

    for fault in faults:
        print("check_includes: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
