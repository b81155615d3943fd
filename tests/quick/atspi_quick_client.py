#!/usr/bin/env python3
"""A screen reader's view of the QML example over AT-SPI: MarkupDelegate rows in a TreeView.

Starts the example (argv[1]) with accessibility on, finds its window and reads every param
the rows give as children: each has the role of its class, the name of the text in front of
it and its value. Pressing the brand opens its value list. Exits 1 with the reason on the
first thing that is wrong.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import pyatspi  # noqa: E402

from atspi_client import role_of, run_client  # noqa: E402

PROGRAM = sys.argv[1]
# (role, name, value) of each param, in the order of the rows.
EXPECTED = [
    ("combo box", "Case", "Minitower"),
    ("combo box", "CPU", "Pentium"),
    ("combo box", "Keyboard", "US"),
    ("combo box", "Brand", "IBM"),
    ("combo box", "OS installed", "Yes"),
    ("text", "Name", "John Doe"),
    ("text", "Order date", "17/07/2001"),
    ("spin button", "Number of users", "5"),
]
ROLES = {r for r, _, _ in EXPECTED}


def params_of(acc, out, depth=0):
    if acc is None or depth > 20:
        return
    if role_of(acc) in ROLES:
        out.append(acc)
        return
    for i in range(acc.childCount):
        params_of(acc.getChildAtIndex(i), out, depth + 1)


def value_of(acc):
    """The value as a reader gets it: the Value interface's number, else the text, else the description."""
    ifaces = acc.get_interfaces()
    if "Value" in ifaces:
        v = acc.queryValue().currentValue
        return str(int(v)) if v == int(v) else str(v)
    if "Text" in ifaces:
        t = acc.queryText()
        text = t.getText(0, t.characterCount)
        if text:
            return text
    return acc.description


def find_app(program, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == os.path.basename(PROGRAM):
                found = []
                params_of(app, found)
                if len(found) >= len(EXPECTED):
                    return app, found
        if program.poll() is not None:
            break
        time.sleep(0.3)
    return None, []


def run(program):
    app, params = find_app(program)
    if app is None:
        return "no params in the example's accessibility tree (is the bridge on?)"
    got = [(role_of(p), p.name, value_of(p)) for p in params]
    for g in got:
        print("param %r" % (g,))
    if got != EXPECTED:
        return "params %r, expected %r" % (got, EXPECTED)
    brand = params[3]
    actions = brand.queryAction()
    names = [actions.getName(i).lower() for i in range(actions.nActions)]
    if "press" not in names:
        return "the brand has no press action: %r" % names
    actions.doAction(names.index("press"))
    # The list opens in the window's overlay: its items are read like any list's.
    end = time.time() + 10
    items = None
    while time.time() < end and items is None:
        lst = []
        stack = [app]
        while stack:
            a = stack.pop()
            if a is None:
                continue
            if a.getRole() == pyatspi.ROLE_LIST and a.childCount == 3:
                lst.append(a)
            stack.extend(a.getChildAtIndex(i) for i in range(a.childCount))
        for candidate in lst:
            names = [candidate.getChildAtIndex(i).name for i in range(candidate.childCount)]
            if names == ["Compaq", "Dell", "IBM"]:
                items = names
        time.sleep(0.2)
    print("pressed brand -> list %r" % (items,))
    if items is None:
        return "pressing the brand opened no list of its values"
    return None


def main():
    run_client(PROGRAM, run, LC_ALL="C", LANG="C")


if __name__ == "__main__":
    main()
