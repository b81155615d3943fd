#!/usr/bin/env python3
"""A screen reader that never stops reading: walks the demo's accessibility tree over and
over, reading every row's name and every param's name and value, while something else
drives the demo (soak_demo.sh --atspi).

Usage: atspi_walker.py <application name> <status file>
After every pass it rewrites the status file with one line:
    passes N params P stale S bad B
stale counts reads that raised because the object went away under the walk (the demo
rebuilds rows while it is driven: expected, counted only); bad counts params (the
children of the tree's cells) that exposed
neither a value nor a text, and the first such param is written on a second line.
Runs until it is ended.
"""
import os
import sys
import time

import pyatspi

APP, STATUS = sys.argv[1], sys.argv[2]
passes = params = stale = bad = 0
first_bad = ""


def value_of(acc):
    ifaces = acc.get_interfaces()
    if "Value" in ifaces:
        return str(acc.queryValue().currentValue)
    if "Text" in ifaces:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    return None


def find_tree(acc, depth=0):
    if acc.getRole() == pyatspi.ROLE_TREE:
        return acc
    if depth > 12:
        return None
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        r = find_tree(c, depth + 1) if c is not None else None
        if r is not None:
            return r
    return None


def tree_of_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP:
            return find_tree(app)
    return None


def walk(tree):
    global params, bad, first_bad
    for i in range(tree.childCount):
        row = tree.getChildAtIndex(i)
        # Rows are the tree's cells; an open editor is a child of the tree too, and its
        # items are not params.
        if row is None or row.getRole() != pyatspi.ROLE_TABLE_CELL:
            continue
        _ = row.name
        for k in range(row.childCount):
            p = row.getChildAtIndex(k)
            if p is None:
                continue
            name, value = p.name, value_of(p)
            params += 1
            if value is None:
                bad += 1
                first_bad = first_bad or "row %r param %d %r (%s) exposes neither Value nor Text" % (
                    row.name, k, name, p.getRoleName())


def write_status():
    with open(STATUS + ".new", "w") as f:
        f.write("passes %d params %d stale %d bad %d\n" % (passes, params, stale, bad))
        if first_bad:
            f.write(first_bad + "\n")
    # Renamed into place so a reader never sees half a line.
    os.replace(STATUS + ".new", STATUS)


while True:
    try:
        tree = tree_of_app()
        if tree is not None:
            walk(tree)
            passes += 1
    except Exception:  # noqa: BLE001 - an object gone under the walk
        stale += 1
    write_status()
    time.sleep(0.1)
