#!/usr/bin/env python3
"""What the Orca screen reader says of a program driven by keys.

    orca_speech.py PROGRAM TRANSCRIPT [OUT]

Runs on the current X display (with a window manager) inside a private D-Bus session: starts
Orca with no speech server (nothing is voiced) and its debug log on, starts PROGRAM with its
accessibility bridge, and plays TRANSCRIPT, which holds the keys to press and what Orca must
say after each:

    window TCorvela demo        the title of the window the keys go to
    start                       a step: nothing pressed (the window appears and is activated)
        TCorvela demo           phrases Orca must say, in this order, each a substring of
        Computer order          what it speaks (two phrases may come from one utterance)
    Tab                         a step: these keys (xdotool names, pressed one after the other)
        Case
        ! tree                  "!": must not be said in this step

What Orca would speak is read from its debug log ("SPEECH OUTPUT:" lines; echoes of the keys
pressed are left out). Orca is started as its command starts it, in a process of its own
(run_orca below), with two differences: its log is written line by line, so that it can be
read while Orca runs, and it starts while another Orca of the same user runs (the command
refuses to), so that tests can run side by side. Orca and PROGRAM run in the C locale, the
language of the transcripts.

A step passes when all its phrases were said in order; it waits for them up to STEP_SECONDS,
then a little longer for the rest of what the step makes it say.
At the end the program's stderr must hold no accessibility warning. Everything heard, step by
step, is printed, and written to OUT when given. Exits 1 on the first step that fails.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

STEP_SECONDS = float(os.environ.get("ORCA_STEP_SECONDS", "20"))
# After the phrases were heard, what else the step makes Orca say comes within this quiet time.
QUIET_SECONDS = 1.0
# Qt's accessibility warnings (categories qt.accessibility.*, and the item views' own).
WARNINGS = re.compile(r"qt\.accessibility|Cannot create accessible|Fix my children|QAccessible")
# speech.py logs spoken text as "SPEECH OUTPUT: 'text'{voice}" and key and character echoes
# as "SPEECH OUTPUT: 'key' {voice}" (a blank before the voice).
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'( ?)\{[^{}]*\}$")


def read_transcript(path):
    window, steps = None, []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line[0] in " \t":
                if not steps:
                    sys.exit("%s:%d: a phrase before any step" % (path, number))
                text = line.strip()
                if text.startswith("!"):
                    steps[-1]["never"].append(text[1:].strip())
                else:
                    steps[-1]["say"].append(text)
            elif line.startswith("window "):
                window = line[len("window "):].strip()
            else:
                keys = [] if line.strip() == "start" else line.split()
                steps.append({"keys": keys, "title": line.strip(), "say": [], "never": []})
    if not window or not steps:
        sys.exit("%s: needs a window line and at least one step" % path)
    return window, steps


class Log:
    """Orca's debug log, read as it grows: what it said, in order."""

    def __init__(self, path):
        self.path, self.offset, self.partial, self.said = path, 0, "", []

    def poll(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self.offset)
                chunk = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return
        lines = (self.partial + chunk).split("\n")
        self.partial = lines.pop()
        for line in lines:
            m = SPOKEN.search(line)
            if m and not m.group(2):
                self.said.append(m.group(1))

    def contains(self, text):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return text in f.read()
        except FileNotFoundError:
            return False


def matched(said, phrases):
    """How many of phrases were said, in order, within the utterances said."""
    joined = " | ".join(said)
    at = 0
    for n, phrase in enumerate(phrases):
        i = joined.find(phrase, at)
        if i < 0:
            return n
        at = i + len(phrase)
    return len(phrases)


def wait_for(pred, seconds, poll=0.1):
    end = time.time() + seconds
    while time.time() < end:
        if pred():
            return True
        time.sleep(poll)
    return pred()


def xdotool(*args, timeout=30):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)


def play(program, transcript, work, report):
    window, steps = read_transcript(transcript)
    home = os.path.join(work, "home")
    os.makedirs(home)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    # The transcripts are in Orca's English and the programs' dates in the C locale's format.
    env.pop("LANGUAGE", None)
    env.pop("NO_AT_BRIDGE", None)
    log_path = os.path.join(work, "orca.log")
    orca_out = open(os.path.join(work, "orca.out"), "w")
    orca = subprocess.Popen(["/usr/bin/python3", os.path.abspath(__file__), "--run-orca", log_path,
                             os.path.join(work, "prefs")], env=env, stdout=orca_out, stderr=subprocess.STDOUT)
    app_err_path = os.path.join(work, "program.err")
    app = None
    log = Log(log_path)
    try:
        if not wait_for(lambda: log.contains("ORCA: Startup complete") or orca.poll() is not None, 90):
            return "Orca did not start within 90 s"
        if orca.poll() is not None:
            return "Orca ended at start (status %s)" % orca.returncode
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        with open(app_err_path, "w") as err:
            app = subprocess.Popen([program], env=app_env, stdout=subprocess.DEVNULL, stderr=err)
        found = xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % re.escape(window), timeout=60)
        wid = found.stdout.split()
        if not wid:
            return "the window %r did not appear" % window
        # The window manager may still be starting: activation works once it runs.
        if not wait_for(lambda: xdotool("windowactivate", "--sync", wid[0], timeout=10).returncode == 0, 30, 0.5):
            return "the window %r could not be activated (no window manager?)" % window
        # The first step hears all since Orca started; each later one what came after the
        # step before it.
        start = 0
        for step in steps:
            for k in step["keys"]:
                xdotool("key", "--clearmodifiers", k)
                time.sleep(0.15)

            def heard():
                log.poll()
                return log.said[start:]

            ok = wait_for(lambda: matched(heard(), step["say"]) == len(step["say"]), STEP_SECONDS)
            # The rest of what this step makes Orca say: until it has been quiet for a while.
            quiet_since, seen = time.time(), len(heard())
            end = time.time() + (QUIET_SECONDS * 4 if ok else 0)
            while time.time() < end and time.time() - quiet_since < QUIET_SECONDS:
                time.sleep(0.1)
                if len(heard()) != seen:
                    quiet_since, seen = time.time(), len(heard())
            said = heard()
            start += len(said)
            report.append("%s\n%s" % (step["title"], "".join("    %s\n" % s for s in said)))
            print(report[-1], end="", flush=True)
            if not ok:
                n = matched(said, step["say"])
                return "step %r: Orca did not say %r (after %r)" % (step["title"], step["say"][n], step["say"][:n])
            for phrase in step["never"]:
                if any(phrase in s for s in said):
                    return "step %r: Orca said %r" % (step["title"], phrase)
            if app.poll() is not None:
                return "the program ended (status %s)" % app.returncode
        return None
    finally:
        for p in (app, orca):
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        orca_out.close()


def run_orca(log_path, prefs):
    """Orca with every debug message logged and nothing voiced, as `orca --user-prefs PREFS
    --debug-file LOG` starts it, with no speech server and braille off. Speech stays on in
    Orca's settings: with it off, Orca drops the messages it presents (a changed name or
    description, for one) before they reach its log."""
    from orca import debug

    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log_path, "w", buffering=1, encoding="utf-8")
    from orca import orca

    manager = orca.getSettingsManager()
    manager.activate(prefs, {"enableSpeech": True, "speechServerFactory": "", "enableBraille": False})
    sys.path.insert(0, manager.getPrefsDir())
    sys.exit(orca.main())


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--run-orca":
        return run_orca(sys.argv[2], sys.argv[3])
    if len(sys.argv) < 3:
        sys.exit("usage: orca_speech.py PROGRAM TRANSCRIPT [OUT]")
    program, transcript = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="orca-speech-")
    report = []
    try:
        problem = play(program, transcript, work, report)
        warnings = []
        if os.path.exists(os.path.join(work, "program.err")):
            with open(os.path.join(work, "program.err"), errors="replace") as f:
                err = f.read()
            warnings = [line for line in err.splitlines() if WARNINGS.search(line)]
            if err.strip():
                print("program stderr (last lines):\n" + "\n".join(err.strip().splitlines()[-20:]))
        if not problem and warnings:
            problem = "%d accessibility warnings on stderr, the first: %s" % (len(warnings), warnings[0])
        if len(sys.argv) > 3:
            with open(sys.argv[3], "w", encoding="utf-8") as f:
                f.write("".join(report))
        if os.environ.get("ORCA_KEEP_LOG"):
            kept = os.environ["ORCA_KEEP_LOG"]
            shutil.copy(os.path.join(work, "orca.log"), kept)
            print("Orca's debug log: %s" % kept)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problem:
        print("FAIL: " + problem)
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
