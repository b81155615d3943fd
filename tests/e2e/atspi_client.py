#!/usr/bin/env python3
"""A screen reader's view of the demo over AT-SPI.

Starts the demo (argv[1]) on the current X display and D-Bus session with accessibility on,
then, as an AT-SPI client:
  1. finds the tree by its name and reads every row's name and every param's value;
  2. Tabs to "Brand" (each Tab must announce one focus, on a param), opens it with Enter,
     moves Up and commits with Enter: the focus must come back to "Brand" and its new
     value "Dell" must be announced;
  3. the date editor opens announced with the param's name and no calendar cell, Escape
     brings the focus back to the param;
  4. Ctrl+Z takes the brand back ("IBM" announced); the host's "Set customer name" button writes
     the name box into the order ("Smith & Sons" announced, without entities).
Prints what it read and heard; exits 1 with the reason on the first thing that is wrong.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

DEMO = sys.argv[1]
EXPECTED_VALUES = ["Desktop", "Pentium 750", "Cherry", "IBM", "Yes", "?", "17/07/2001", "1"]

heard = []  # (kind, name, role, detail) in the order the client received them
problems = []
demo = None


def fail(msg):
    problems.append(msg)
    print("FAIL: " + msg, flush=True)
    print("heard so far: %r" % heard, flush=True)


def role_of(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def value_of(acc):
    """A param's value as a reader gets it: the Value interface's number, else its text."""
    ifaces = acc.get_interfaces()
    if "Value" in ifaces:
        v = acc.queryValue().currentValue
        return str(int(v)) if v == int(v) else str(v)
    if "Text" in ifaces:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    return None


def find(acc, pred, depth=0):
    if pred(acc):
        return acc
    if depth > 12:
        return None
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is None:
            continue
        r = find(c, pred, depth + 1)
        if r is not None:
            return r
    return None


def find_app(timeout=60):
    end = time.time() + timeout
    seen = []
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        seen = []
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            seen.append(app.name)
            if app.name == os.path.basename(DEMO):
                tree = find(app, lambda a: a.getRole() == pyatspi.ROLE_TREE)
                if tree is not None and tree.childCount > 0:
                    return app, tree
        if demo.poll() is not None:
            print("the demo ended with %s" % demo.returncode)
            break
        time.sleep(0.2)
    print("applications on the bus: %r" % seen)
    return None, None


def on_event(event):
    try:
        src = event.source
        name, role = src.name, role_of(src)
    except Exception:
        name, role = "?", "?"
    t = event.type
    if t.startswith("focus"):
        heard.append(("focus", name, role, ""))
    elif t.startswith("object:state-changed:focused") and event.detail1 == 1:
        heard.append(("focused", name, role, ""))
    elif t.startswith("object:text-changed:insert"):
        heard.append(("text", name, role, str(event.any_data)))
    elif t.startswith("object:property-change:accessible-value") or t.startswith("object:value-changed"):
        heard.append(("value", name, role, ""))


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


def key(k):
    xdo("key", "--clearmodifiers", k)


def settle(pred=None, timeout=10.0):
    """Runs the event loop until pred() holds; without pred, until nothing more has been
    heard for a while (a busy machine delivers late)."""
    ctx = GLib.MainContext.default()
    end = time.time() + timeout
    quiet_since, seen = time.time(), len(heard)
    while time.time() < end:
        while ctx.pending():
            ctx.iteration(False)
        if pred:
            if pred():
                return True
        else:
            if len(heard) != seen:
                quiet_since, seen = time.time(), len(heard)
            elif time.time() - quiet_since >= 0.8:
                return True
        time.sleep(0.02)
    return pred() if pred else True


def focus_events(since):
    return [h for h in heard[since:] if h[0] == "focus"]


def run():
    app, tree = find_app()
    if tree is None:
        return fail("no tree in the demo's accessibility tree (is the bridge on?)")
    print("tree: name %r, %d rows" % (tree.name, tree.childCount))
    if tree.name != "Computer order":
        return fail("the tree is named %r, not 'Computer order'" % tree.name)

    # ---- rows and params
    values, by_name = [], {}
    for i in range(tree.childCount):
        item = tree.getChildAtIndex(i)
        print("row %d: %r" % (i, item.name))
        if any(c in item.name for c in "<>&"):
            return fail("row %d is named with markup: %r" % (i, item.name))
        for k in range(item.childCount):
            p = item.getChildAtIndex(k)
            v = value_of(p)
            print("  param %r (%s, %s) = %r" % (p.name, role_of(p), ",".join(p.get_interfaces()), v))
            if v is None:
                return fail("param %r exposes neither Value nor Text" % p.name)
            values.append(v)
            by_name[p.name] = p
    if values != EXPECTED_VALUES:
        return fail("param values %r, expected %r" % (values, EXPECTED_VALUES))
    box = find(app, lambda a: a.getRole() == pyatspi.ROLE_TEXT and a.name == "Set customer name")
    if box is None:
        return fail("no text box named 'Set customer name'")

    pyatspi.Registry.registerEventListener(
        on_event, "focus:", "object:state-changed:focused", "object:text-changed:insert",
        "object:property-change:accessible-value", "object:value-changed")

    # ---- keys go to the demo's window; start in the tree
    wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "TCorvela demo"],
                         capture_output=True, text=True, timeout=30).stdout.split()
    if not wid:
        return fail("the demo window did not appear")
    xdo("windowraise", wid[0])
    xdo("windowfocus", "--sync", wid[0])
    tree.queryComponent().grabFocus()
    settle(lambda: any(h[0] == "focus" for h in heard))
    settle()

    # ---- Tab to Brand: one focus event per Tab, on a param
    for _ in range(10):
        start = len(heard)
        key("Tab")
        settle(lambda: focus_events(start))
        settle()
        got = focus_events(start)
        print("Tab ->", [(h[1], h[2]) for h in got])
        if len(got) != 1:
            return fail("a Tab announced %d focus events: %r" % (len(got), got))
        if got[0][2] == "tree":
            return fail("a Tab announced the tree, not a param")
        if got[0][1] == "Brand":
            break
    else:
        return fail("ten Tabs did not reach Brand")

    # ---- Enter, Up, Enter: the list opens, Dell is chosen, the focus comes back
    start = len(heard)
    key("Return")
    settle(lambda: focus_events(start) and focus_events(start)[-1][1] != "Brand")
    settle()
    opened = focus_events(start)
    print("Enter ->", [(h[1], h[2]) for h in opened])
    key("Up")
    settle()
    key("Return")
    settle(lambda: any(h[0] == "text" and h[1] == "Brand" and h[3] == "Dell" for h in heard[start:]))
    settle()
    after = heard[start:]
    print("heard after Enter, Up, Enter:", after)
    if not any(h[0] == "text" and h[1] == "Brand" and h[3] == "Dell" for h in after):
        return fail("no text change 'Dell' announced on Brand")
    last_focus = focus_events(start)[-1] if focus_events(start) else None
    if not last_focus or last_focus[1] != "Brand" or last_focus[2] == "tree":
        return fail("the last focus event is %r, not the param Brand" % (last_focus,))
    if value_of(by_name["Brand"]) != "Dell":
        return fail("Brand reads %r after the commit" % value_of(by_name["Brand"]))
    print("focus back on %r (%s), value Dell" % (last_focus[1], last_focus[2]))

    # ---- on to the date: its editor carries the param's name, its hidden calendar says
    # nothing, and Escape brings the focus back to the param
    for _ in range(4):
        start = len(heard)
        key("Tab")
        settle(lambda: focus_events(start))
        settle()
        if focus_events(start) and focus_events(start)[-1][1] == "Order date":
            break
    else:
        return fail("Tab did not reach Order date")
    start = len(heard)
    key("Return")
    settle(lambda: focus_events(start) and focus_events(start)[-1][1] != "Order date")
    settle()
    opened = focus_events(start)
    print("Enter on the date ->", [(h[1], h[2]) for h in opened])
    if not opened or opened[-1][1] != "Order date" or opened[-1][2] in ("text", "tree"):
        return fail("the date editor is not announced with the param's name: %r" % opened)
    if any(h[2] in ("table cell", "table") for h in opened):
        return fail("the calendar announced focus while hidden: %r" % opened)
    start = len(heard)
    key("Escape")
    settle(lambda: focus_events(start))
    settle()
    back = focus_events(start)
    print("Escape ->", [(h[1], h[2]) for h in back])
    if not back or back[-1][1] != "Order date" or back[-1][2] != "text":
        return fail("after Escape the focus is not on the param Order date: %r" % back)

    # ---- Ctrl+Z: the undo is announced too
    start = len(heard)
    key("ctrl+z")
    if not settle(lambda: any(h[0] == "text" and h[1] == "Brand" and h[3] == "IBM" for h in heard[start:])):
        return fail("undo: no text change 'IBM' on Brand; heard %r" % heard[start:])
    print("undo -> Brand = IBM announced")

    # ---- the host writes a value (SetParam): announced decoded
    box.queryEditableText().setTextContents("Smith & Sons")
    button = find(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name.startswith("Set customer"))
    if button is None:
        return fail("no 'Set customer name' button")
    start = len(heard)
    button.queryAction().doAction(0)
    if not settle(lambda: any(h[0] == "text" and h[1] == "Customer name" and h[3] == "Smith & Sons"
                              for h in heard[start:])):
        return fail("SetParam: no text change 'Smith & Sons' on Customer name; heard %r" % heard[start:])
    print("host SetParam -> Customer name = 'Smith & Sons' announced")
    if value_of(by_name["Customer name"]) != "Smith & Sons":
        return fail("Customer name reads %r" % value_of(by_name["Customer name"]))


def run_client(program, run, **extra_env):
    """Starts program on the accessibility bus, calls run(process), which returns None or what
    went wrong, ends the program (printing its stderr) and exits 0 with PASS or 1 with FAIL."""
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               **extra_env)
    env.pop("NO_AT_BRIDGE", None)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        try:
            problem = run(process)
        except Exception as e:  # noqa: BLE001 - any error is a failed test
            problem = "%s: %s" % (type(e).__name__, e)
    finally:
        process.terminate()
        try:
            _, err = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
        if err and err.strip():
            print("stderr:\n" + err.strip()[-3000:])
    if problem:
        print("FAIL: " + problem)
        sys.exit(1)
    print("PASS")


def main():
    global demo
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("NO_AT_BRIDGE", None)
    demo = subprocess.Popen([DEMO], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        # No main loop of its own: settle() runs the default context while it waits.
        try:
            run()
        except Exception as e:  # noqa: BLE001 - any error is a failed test
            fail("%s: %s" % (type(e).__name__, e))
    finally:
        demo.terminate()
        try:
            _, err = demo.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            demo.kill()
            _, err = demo.communicate()
        if err and err.strip():
            print("demo stderr:\n" + err.strip()[-3000:])
    if problems:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
