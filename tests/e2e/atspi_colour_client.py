#!/usr/bin/env python3
"""A program's own param class over AT-SPI: examples/colour_params, whose COLOR params are
edited with a colour picker, in the tree control and in a table (MarkupDelegate).

Starts the example (argv[1]) with accessibility on, then, as an AT-SPI client: every COLOR
param, in the tree and in the table, must be a text (the role its class registered) whose
value is its colour; pressing the table's first param must move the focus into the picker,
a text named after the param ("Frame in") that shows the colour. Exits 1 with the reason on
the first thing that is wrong.
"""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_client import find, role_of, value_of, run_client

PROGRAM = sys.argv[1]
TREE = [("Body", "#3060c0"), ("Roof", "#c03030")]
TABLE = [("Frame in", "#208040"), ("Trim in", "#e0c020")]


def find_app(program, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == os.path.basename(PROGRAM):
                table = find(app, lambda a: a.getRole() == pyatspi.ROLE_TABLE)
                if table is not None and table.childCount > 0:
                    return app, table
        if program.poll() is not None:
            break
        time.sleep(0.2)
    return None, None


def params_in(acc):
    """(name, role, value) of every param below acc: the children of items and cells."""
    out = []

    def walk(a, depth):
        if a is None or depth > 8:
            return
        for i in range(a.childCount):
            c = a.getChildAtIndex(i)
            if c is None:
                continue
            if c.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and c.childCount == 0:
                out.append((c.name, role_of(c), value_of(c)))
            else:
                walk(c, depth + 1)

    walk(acc, 0)
    return out


def run(program):
    app, table = find_app(program)
    if table is None:
        return "no table in the example's accessibility tree (is the bridge on?)"
    tree = find(app, lambda a: a.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE))
    if tree is None:
        return "no tree in the example's accessibility tree"
    got_tree = [(n, v) for n, _, v in params_in(tree)]
    print("tree params %r" % got_tree)
    if got_tree != TREE:
        return "the tree's params read %r, expected %r" % (got_tree, TREE)
    cells = table.queryTable()
    got_table = [(n, v) for r in range(cells.nRows) for n, _, v in params_in(cells.getAccessibleAt(r, 0))]
    print("table params %r" % got_table)
    if got_table != TABLE:
        return "the table's params read %r, expected %r" % (got_table, TABLE)

    # Pressing the frame's colour opens the picker with the keys in it.
    focused = []
    pyatspi.Registry.registerEventListener(
        lambda e: focused.append(e.source) if e.type.startswith("focus") or e.detail1 else None,
        "focus:", "object:state-changed:focused")
    frame = cells.getAccessibleAt(0, 0)
    param = next(frame.getChildAtIndex(i) for i in range(frame.childCount))
    actions = param.queryAction()
    names = [actions.getName(i).lower() for i in range(actions.nActions)]
    if "press" not in names:
        return "the frame's colour has no press action: %r" % names
    actions.doAction(names.index("press"))
    ctx = GLib.MainContext.default()
    end = time.time() + 10
    picker = None
    while time.time() < end and picker is None:
        while ctx.pending():
            ctx.iteration(False)
        for acc in list(focused):
            if acc is not None and acc.name == "Frame in" and role_of(acc) == "text":
                picker = acc
        time.sleep(0.1)
    if picker is None:
        return "pressing the frame's colour moved the focus to no picker named 'Frame in' (heard %r)" % (
            [(a.name, role_of(a)) for a in focused if a is not None],)
    print("pressed -> picker %r %r" % (picker.name, value_of(picker)))
    if value_of(picker) != "#208040":
        return "the picker shows %r, not the colour #208040" % value_of(picker)
    return None


def main():
    run_client(PROGRAM, run)


if __name__ == "__main__":
    main()
