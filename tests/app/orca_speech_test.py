#!/usr/bin/python3
"""What Orca says while the user moves in the grid.

Run inside a session bus of its own (dbus-run-session), which starts the accessibility bus and
its registry on demand. Starts Xvfb, a window manager when one is installed, speech-dispatcher
with its dummy output module (no sound), Orca writing its debug output, and the built program on
its sample table; then presses keys as a user does and reads what Orca spoke from its debug
output: Down speaks the next record, Right the cell's value with its column's title, Ctrl+End
the last record, F2 the editor as a text, and F6 the memo, then Button1.
Exit code 77: a tool is missing.
"""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from xvfb_display import start_xvfb, stop

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)' ?(?:\{.*)?$", re.M)


class Speech:
    """The utterances of Orca's debug output, read as they come."""

    def __init__(self, log):
        self.log = log
        self.seen = 0

    def all(self):
        try:
            with open(self.log, errors="replace") as f:
                return [m.group(1) for m in SPOKEN.finditer(f.read())]
        except OSError:
            return []

    def wait_for(self, what, matches, timeout=20.0):
        """Waits for an utterance after the last one waited for that matches; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            spoken = self.all()
            for i in range(self.seen, len(spoken)):
                if matches(spoken[i]):
                    self.seen = i + 1
                    return spoken[i]
            if time.monotonic() > deadline:
                raise AssertionError("Orca did not say %s; it said: %s" % (what, spoken[self.seen:]))
            time.sleep(0.1)


def said(*words):
    """An utterance holding every one of the words."""
    return lambda utterance: all(w in utterance for w in words)


def main():
    program = sys.argv[1]
    for tool in ("Xvfb", "xdotool", "orca", "speech-dispatcher"):
        if shutil.which(tool) is None:
            print("needs " + tool)
            return 77
    modules = "/usr/lib/speech-dispatcher-modules/sd_dummy"
    if not os.path.exists(modules):
        print("needs speech-dispatcher's dummy module")
        return 77
    home = tempfile.TemporaryDirectory(prefix="almazi-orca-")
    runtime = os.path.join(home.name, "runtime")
    os.mkdir(runtime, 0o700)
    config = os.path.join(home.name, "config")
    os.makedirs(os.path.join(config, "speech-dispatcher"))
    with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
        f.write('LogDir "%s"\nAddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n' % home.name)
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, HOME=home.name, XDG_RUNTIME_DIR=runtime,
               XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(home.name, "data"),
               XDG_CACHE_HOME=os.path.join(home.name, "cache"), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    for name in ("DBENGINE_CONFIG", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    children = []

    def start(argv, **kwargs):
        child = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        children.append(child)
        return child

    # Orca's own hook for its user's code, run as it starts: its debug output, line by line, at
    # the level that holds what it speaks (its --debug-file is written in blocks).
    log = os.path.join(home.name, "orca.log")
    prefs = os.path.join(home.name, "orca")
    os.mkdir(prefs)
    with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
        f.write("import orca.debug\norca.debug.debugLevel = orca.debug.LEVEL_INFO\n"
                "orca.debug.debugFile = open(%r, 'w', buffering=1)\n" % log)
    speech = Speech(log)
    try:
        if shutil.which("openbox"):
            start(["openbox"])
        start(["orca", "--replace", "--user-prefs", prefs])
        speech.wait_for("that it is on", said("Screen reader on"))
        app_process = start([program])
        window = None
        deadline = time.monotonic() + 20
        while not window and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^Form1$"], env=env, capture_output=True,
                                   text=True).stdout.split()
            window = found[0] if found else None
            time.sleep(0.1)
        if not window:
            raise AssertionError("no window")
        # The window's activation is what Orca first speaks; on a loaded machine it may come
        # before Orca has taken up the new program, so it is given again until heard.
        for attempt in range(4):
            subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, check=False)
            try:
                speech.wait_for("the window", said("Form1"), timeout=8.0)
                break
            except AssertionError:
                if attempt == 3:
                    raise
                subprocess.run(["xdotool", "windowminimize", "--sync", window], env=env, check=False)

        sample = os.path.join(home.name, "data", "dbengine", "STANDARD2", "Almazi.db")
        with sqlite3.connect(sample) as db:
            second = db.execute("SELECT ID, NAME FROM ALMAZI ORDER BY ID LIMIT 1 OFFSET 1").fetchone()
            last = db.execute("SELECT ID, NAME FROM ALMAZI ORDER BY ID DESC LIMIT 1").fetchone()
            second_title = [row[1] for row in db.execute("PRAGMA table_info(ALMAZI)")][1]

        def key(name):
            subprocess.run(["xdotool", "key", "--window", window, name], env=env, check=True)

        time.sleep(1)  # the first cell's announcement, before any key
        key("Down")
        speech.wait_for("the next record's name after Down", said(second[1]))
        key("Right")
        heard = speech.wait_for("the column's title with the value after Right", said(second[1], second_title))
        print("after Down, Right: %r" % heard)
        key("ctrl+End")
        speech.wait_for("the last record after Ctrl+End", said(last[1]))
        key("F2")
        speech.wait_for("the cell editor as a text after F2", lambda u: u.startswith("text"))
        key("Escape")
        speech.wait_for("the cell again after Esc", said(last[1]))
        key("F6")
        speech.wait_for("the memo after F6", lambda u: u.startswith("text"))
        key("F6")
        speech.wait_for("Button1 after F6", said("Button1", "push button"))
        if app_process.poll() is not None:
            raise AssertionError("the program ended")
    finally:
        stop(list(reversed(children)) + [server])
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
