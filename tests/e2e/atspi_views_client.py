#!/usr/bin/env python3
"""A screen reader's view of examples/param_views over AT-SPI: the cells MarkupDelegate paints.

Starts the example (argv[1]) with accessibility on, then, as an AT-SPI client, finds its table
and reads the cells of the "Order" column: each must be named by its plain text (no tags, no
entities) and give its params as children, with their roles and values. Pressing a list
param opens its value list, whose items a reader can read. Exits 1 with the reason on the
first thing that is wrong.
"""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_client import find, role_of, value_of, run_client

PROGRAM = sys.argv[1]
# The "Order" column: name, then each param's (role, value). The date param is skipped by
# value (it is written in the user's short date format).
EXPECTED = [
    ("Send by courier", [("combo box", "courier")]),
    (None, [("text", None)]),
    (None, [("spin button", "3"), ("combo box", "paper"), ("text", None)]),
    ("Leave it with reception", [("text", "reception")]),
    ("Priority : normal", [("combo box", "normal")]),
]


def find_table(program, timeout=60):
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


def run(program):
    app, table = find_table(program)
    if table is None:
        return "no table in the example's accessibility tree (is the bridge on?)"
    cells = table.queryTable()
    if cells.nRows != len(EXPECTED):
        return "the table has %d rows, not %d" % (cells.nRows, len(EXPECTED))
    for row, (name, params) in enumerate(EXPECTED):
        cell = cells.getAccessibleAt(row, 1)
        got = [(role_of(cell.getChildAtIndex(k)), value_of(cell.getChildAtIndex(k))) for k in range(cell.childCount)]
        print("row %d: %r %r" % (row, cell.name, got))
        if any(c in cell.name for c in "<>&"):
            return "row %d is named with markup: %r" % (row, cell.name)
        if name is not None and cell.name != name:
            return "row %d is named %r, not %r" % (row, cell.name, name)
        want = [(r, v if v is not None else g[1]) for (r, v), g in zip(params, got)]
        if got != want:
            return "row %d params %r, expected %r" % (row, got, want)
    # Pressing the carrier opens its value list, read like any list.
    carrier = cells.getAccessibleAt(0, 1).getChildAtIndex(0)
    actions = carrier.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if "Press" not in names and "press" not in [n.lower() for n in names]:
        return "the carrier has no press action: %r" % names
    # The list is a popup window, which (like a combo box's popup) is no child of the
    # application: a reader meets it where the focus goes.
    focused = []
    pyatspi.Registry.registerEventListener(
        lambda e: focused.append(e.source) if e.type.startswith("focus") or e.detail1 else None,
        "focus:", "object:state-changed:focused")
    actions.doAction([n.lower() for n in names].index("press"))
    ctx = GLib.MainContext.default()
    end = time.time() + 10
    items = None
    while time.time() < end and items is None:
        while ctx.pending():
            ctx.iteration(False)
        for acc in list(focused):
            for lst in (acc, acc.parent if acc is not None else None):
                if lst is not None and lst.getRole() == pyatspi.ROLE_LIST and lst.childCount == 3 \
                        and lst.getState().contains(pyatspi.STATE_SHOWING):
                    items = [lst.getChildAtIndex(i).name for i in range(lst.childCount)]
        time.sleep(0.1)
    print("pressed carrier -> list %r" % (items,))
    if items != ["post", "courier", "pick-up"]:
        return "pressing the carrier opened no list of its values (found %r)" % (items,)
    return None


def main():
    run_client(PROGRAM, run)


if __name__ == "__main__":
    main()
