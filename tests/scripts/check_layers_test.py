#!/usr/bin/env python3
"""The layer check on small trees of its own: it passes a tree that keeps the
directions, and names the file, line and reason of an upward include, an
include between folders of one layer, a program reaching into the viewer
and an include cycle between units.

    check_layers_test.py CHECK_LAYERS_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.abspath(sys.argv[1])
FAILURES = []


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_checker(files):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout


# A tree that keeps every direction: the base of each case.
CLEAN = {
    "platform/ioerror.h": "#pragma once\n",
    "platform/ioerror.cpp": '#include "platform/ioerror.h"\n',
    "wal/wal.h": '#pragma once\n#include "platform/ioerror.h"\n',
    "mvm/models.h": "#pragma once\n#include <vector>\n",
    "mvm/models.cpp": '#include "mvm/models.h"\n#include "wal/wal.h"\n',
    "meshscope/model/viewerstate.h": '#pragma once\n#include "mvm/models.h"\n',
    "meshscope/shell/modelu.cpp": '#include "meshscope/model/viewerstate.h"\n#include "missing/generated.h"\n',
    "qormvm/qormvm.cpp": '#include "mvm/models.h"\n',
    "qorwal/walfile.cpp": '#include "walfile.h"\n#include "wal/wal.h"\n',
    "qorwal/walfile.h": "#pragma once\n",
    "tests/meshscope/models_test.cpp": '#include "meshscope/shell/modelu.cpp"\n',
}

CASES = [
    # (what, files added to the clean tree, lines the output must hold)
    ("a clean tree passes", {}, []),
    ("a lower folder including a higher one",
     {"mvm/models.cpp": '#include "mvm/models.h"\n\n#include "meshscope/shell/aboutu.h"\n',
      "meshscope/shell/aboutu.h": "#pragma once\n"},
     ["mvm/models.cpp:3: includes meshscope/shell/aboutu.h: meshscope/shell is a higher layer than mvm"]),
    ("folders of one layer",
     {"wal/wal.h": '#pragma once\n#include "pak/pakformat.h"\n', "pak/pakformat.h": "#pragma once\n"},
     ["wal/wal.h:2: includes pak/pakformat.h: wal and pak are of one layer"]),
    ("a program reaching into the viewer",
     {"qorwal/walfile.h": '#pragma once\n#include "mvm/models.h"\n'},
     ["qorwal/walfile.h:2: includes mvm/models.h: qorwal may use only platform, wal, fastbmp, pak"]),
    ("the model tool reaching into the viewer",
     {"qormvm/qormvm.cpp": '#include "meshscope/model/viewerstate.h"\n'},
     ["qormvm/qormvm.cpp:1: includes meshscope/model/viewerstate.h: qormvm may use only platform, wal, fastbmp, pak, mvm, importer"]),
    ("two units of one folder including each other",
     {"mvm/frames.h": '#pragma once\n#include "mvm/models.h"\n',
      "mvm/models.cpp": '#include "mvm/models.h"\n#include "mvm/frames.h"\n'},
     ["mvm/frames.h:2: include cycle: mvm/frames -> mvm/models -> mvm/frames"]),
    ("a cycle of three units through a header included beside it",
     {"platform/a.h": '#pragma once\n#include "b.h"\n', "platform/b.cpp": '#include "c.h"\n',
      "platform/b.h": "#pragma once\n", "platform/c.h": "#pragma once\n", "platform/c.cpp": '#include "a.h"\n'},
     ["platform/a.h:2: include cycle: platform/a -> platform/b -> platform/c -> platform/a"]),
]

for what, extra, expected in CASES:
    files = dict(CLEAN)
    files.update(extra)
    status, out = run_checker(files)
    lines = out.splitlines()
    if status != (1 if expected else 0):
        FAILURES.append(f"{what}: exit status {status}\n{out}")
    for line in expected:
        if line not in lines:
            FAILURES.append(f"{what}: no line\n  {line}\nin\n{out}")
    if len(lines) != len(expected):
        FAILURES.append(f"{what}: {len(lines)} lines where {len(expected)} were expected\n{out}")

for failure in FAILURES:
    print("FAILED:", failure)
sys.exit(1 if FAILURES else 0)
