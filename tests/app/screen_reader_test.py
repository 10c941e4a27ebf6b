#!/usr/bin/python3
"""The program as a screen reader sees it over AT-SPI.

Run inside a session bus of its own (dbus-run-session), which starts the accessibility bus and
its registry on demand. Starts Xvfb and the built program on its sample table, then reads the
grid's table interface, finds the current cell, presses Down and sees the focused cell follow,
and reads the navigator's button names and enabled states; it hears the focus move as a reader
does, to the cell after Down, into the cell editor (an editable text) on F2 and back on Esc.
Exit code 77: a tool is missing.
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

from xvfb_display import start_xvfb, stop

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("needs python3-pyatspi")
    sys.exit(77)

NAVIGATOR = ["First record", "Prior record", "Next record", "Last record", "Insert record",
             "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"]


def pump(seconds):
    """Runs the main loop that delivers the reader's events for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


class FocusLog:
    """What the reader hears of the focus: (role, text) of each object that took it."""

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self._on_focus, "focus:")

    def _on_focus(self, event):
        try:
            source = event.source
            role = source.getRole()
            text = source.queryText().getText(0, -1) if role == pyatspi.ROLE_TEXT else source.name
            self.heard.append((role, text))
        except Exception:
            self.heard.append((None, None))

    def last(self):
        return self.heard[-1] if self.heard else None


def wait_for(what, probe, timeout=20.0):
    """probe()'s first true answer, polled until the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            answer = probe()
        except Exception:  # an object that went away while it was read
            answer = None
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        pump(0.1)


def states(accessible):
    return accessible.getState()


def focused_cell(table):
    """(row, column, text) of the cell whose state is focused, among the rows that have cells."""
    for row in range(table.nRows):
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row, column)
            if cell is not None and states(cell).contains(pyatspi.STATE_FOCUSED):
                return row, column, cell.name
    return None


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    program = sys.argv[1]
    for tool in ("Xvfb", "xdotool"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
            print("needs " + tool)
            return 77
    home = tempfile.TemporaryDirectory(prefix="almazi-atspi-")
    runtime = os.path.join(home.name, "runtime")
    os.mkdir(runtime, 0o700)
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=os.path.join(home.name, "data"),
               XDG_CONFIG_HOME=os.path.join(home.name, "config"), XDG_RUNTIME_DIR=runtime,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    for name in ("DBENGINE_CONFIG", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    os.environ["DISPLAY"] = display
    focus = FocusLog()
    app_process = subprocess.Popen([program], env=env)
    try:
        window = wait_for("the window", lambda: subprocess.run(
            ["xdotool", "search", "--name", "^Form1$"], env=env, capture_output=True,
            text=True).stdout.split())[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)

        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for("almazi on the accessibility bus",
                       lambda: next((a for a in desktop if a is not None and a.name == "almazi"), None))
        # The window is the one frame; its client area and the panels are panes inside it, the
        # navigator a tool bar.
        frames = pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_FRAME)
        check([f.name for f in frames] == ["Form1"], "frames: %s" % [f.name for f in frames])
        check(app[0].getRole() == pyatspi.ROLE_FRAME, "the window's role: %s" % app[0].getRoleName())
        panels = pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_PANEL)
        check(len(panels) >= 2, "panels: %d" % len(panels))
        check(pyatspi.findDescendant(app, lambda a: a.getRole() == pyatspi.ROLE_TOOL_BAR).name == "Record navigator",
              "the navigator's bar")
        grid = wait_for("the grid", lambda: pyatspi.findDescendant(
            app, lambda a: a.getRole() == pyatspi.ROLE_TABLE))
        table = grid.queryTable()
        # Between the window and the grid only panes: no filler, no other frame.
        above, up = [], grid.parent
        while up is not None and up.getRole() != pyatspi.ROLE_APPLICATION:
            above.append(up.getRoleName())
            up = up.parent
        check(above[-1] == "frame" and set(above[:-1]) == {"panel"}, "above the grid: %s" % above)

        sample = os.path.join(home.name, "data", "dbengine", "STANDARD2", "Almazi.db")
        with sqlite3.connect(sample) as db:
            columns = [row[1] for row in db.execute("PRAGMA table_info(ALMAZI)")]
            count = db.execute("SELECT count(*) FROM ALMAZI").fetchone()[0]
            first, second = db.execute("SELECT ID, NAME FROM ALMAZI ORDER BY ID LIMIT 2").fetchall()
        check(table.nRows == count, "rows: %d, the table holds %d" % (table.nRows, count))
        check(table.nColumns == len(columns), "columns: %d" % table.nColumns)
        titles = [table.getColumnDescription(c) for c in range(table.nColumns)]
        check(titles == columns, "titles: %s" % titles)
        check(table.getColumnHeader(1).name == "NAME", "the header of the second column")
        check(table.getAccessibleAt(0, 1).name == first[1], "the first record's name")

        cell = wait_for("the focused cell", lambda: focused_cell(table))
        check(cell == (0, 0, str(first[0])), "the current cell: %s" % (cell,))

        def heard(role, text):
            return lambda: focus.last() == (role, text)

        key = lambda name: subprocess.run(["xdotool", "key", "--window", window, name], env=env, check=True)
        key("Down")
        wait_for("focus on the cell below", heard(pyatspi.ROLE_TABLE_CELL, str(second[0])))
        cell = focused_cell(table)
        check(cell == (1, 0, str(second[0])), "after Down: %s" % (cell,))
        check(table.getAccessibleAt(1, 1).name == second[1], "the second record's name")
        key("F2")
        wait_for("focus in the cell editor", heard(pyatspi.ROLE_TEXT, str(second[0])))
        key("Escape")
        wait_for("focus back on the cell", heard(pyatspi.ROLE_TABLE_CELL, str(second[0])))

        buttons = {}
        for button in pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON):
            buttons[button.name] = button
        missing = [name for name in NAVIGATOR if name not in buttons]
        check(not missing, "navigator buttons not found: %s (found %s)" % (missing, sorted(buttons)))
        # After a move down from the first record: every move enabled, no edit to post or cancel.
        enabled = "".join("x" if states(buttons[name]).contains(pyatspi.STATE_ENABLED) else "."
                          for name in NAVIGATOR)
        check(enabled == "xxxxxxx..x", "enabled buttons: " + enabled)
        check(not any(states(buttons[name]).contains(pyatspi.STATE_FOCUSABLE) for name in NAVIGATOR),
              "a navigator button takes the focus")
        check(app_process.poll() is None, "the program ended")
    finally:
        stop([app_process, server])
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
