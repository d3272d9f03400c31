#!/usr/bin/env python3
"""Reads the real window's accessible tree over AT-SPI, as a screen reader does.

Run inside a D-Bus session of its own under Xvfb: `atspi_tree.py WINDOW_PROGRAM`. Every wait is a
bounded loop over the GLib main loop; nothing sleeps for a fixed time.
"""
import subprocess
import sys
import time

import pyatspi

from atspi_support import WAIT_S, check, failures, find_all, find_window, role, turn_until


def main():
    window = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = window.stdout.readline().strip()
        check(ready == "ready", "the window started")
        frame = find_window(pyatspi.Registry)
        check(frame is not None, "the window is on the accessibility bus")
        if frame is None:
            return
        check(role(frame) in ("frame", "window"), "the main window has a window role (%s)" % role(frame))

        fields = find_all(frame, lambda n: role(n) == "text" and n.getState().contains(pyatspi.STATE_EDITABLE))
        check(len(fields) == 1 and fields[0].name == "単語:", "the word field is named by its label")

        toggles = find_all(frame, lambda n: n.name.startswith("クリップボード："))
        check(len(toggles) == 1, "one clipboard toggle")
        toggle = toggles[0]
        # Qt tells a checkable button as a check box; a checkable state says the same.
        check(role(toggle) in ("check box", "toggle button") or toggle.getState().contains(pyatspi.STATE_CHECKABLE),
              "the toggle is a checkable button (%s)" % role(toggle))
        check(not toggle.getState().contains(pyatspi.STATE_CHECKED) and toggle.name == "クリップボード：OFF",
              "the toggle is unchecked while OFF")
        window.stdin.write("toggle\n")
        window.stdin.flush()
        check(turn_until(lambda: toggle.getState().contains(pyatspi.STATE_CHECKED)), "the toggle is checked when ON")
        check(turn_until(lambda: toggle.name == "クリップボード：ON"), "the toggle is named ON")

        grids = find_all(frame, lambda n: role(n) in ("tree table", "table", "tree"))
        check(len(grids) == 1, "one grid")
        grid = grids[0]
        check(grid.name == "変化表", "the grid has a name (%r)" % grid.name)
        table = grid.queryTable()
        check(table.nColumns == 5, "the grid has five columns")
        names = []
        for c in range(table.nColumns):
            header = table.getColumnHeader(c)
            names.append(header.name if header is not None else None)
        # Named by the header row over them, by their place where it says nothing.
        check(names == ["1列目", "однина（単数）", "множина（複数）", "4列目", "5列目"],
              "the columns have names (%r)" % names)
        check(table.getAccessibleAt(1, 1).name == "книга", "a cell is named by its text")

        # The selection as the table's interface tells it: which cells are selected, and each cell's state.
        window.stdin.write("select\n")
        window.stdin.flush()
        wanted = {(r, c) for r in (1, 2) for c in (0, 1)}

        def selected_cells():
            return {(r, c) for r in range(table.nRows) for c in range(table.nColumns) if table.isSelected(r, c)}

        check(turn_until(lambda: selected_cells() == wanted), "the selected rectangle is told (%r)" % selected_cells())
        states = {
            (r, c): table.getAccessibleAt(r, c).getState().contains(pyatspi.STATE_SELECTED)
            for r in range(table.nRows)
            for c in range(table.nColumns)
        }
        check({k for k, v in states.items() if v} == wanted, "the selected cells carry the selected state")

        statuses = find_all(frame, lambda n: role(n) == "status bar")
        check(len(statuses) == 1, "one status line")
        announced = []

        def on_name(event):
            if event.source is not None and role(event.source) == "status bar":
                # Qt's event carries no string: the name is read from the source as the event comes.
                announced.append(event.source.name)

        pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
        # The window's bridge hears of a new listener over the bus, and until then it sends no event of
        # that kind: a change it made before would go unannounced. So the change is made anew, the line
        # cleared and the same cell copied, until its announcement comes or the time is up.
        def copied():
            return "コピーしました: книга" in announced

        def send(command):
            window.stdin.write(command + "\n")
            window.stdin.flush()

        end = time.monotonic() + WAIT_S
        send("copy")
        while not turn_until(copied, seconds=2.0) and time.monotonic() < end:
            send("recopy")
        check(copied(), "the new status is announced (%r)" % announced)
        check(statuses[0].name in ("コピーしました: книга", ""), "the status line is named by its text")

        # A form without a table of its own: its dictionary form is offered as a named button, and the
        # status line says so.
        send("suggest")
        offered = []

        def form_seen():
            offered[:] = find_all(frame, lambda n: role(n) == "push button" and n.name == "книжка"
                                  and n.getState().contains(pyatspi.STATE_SHOWING))
            return bool(offered)

        check(turn_until(form_seen), "the dictionary form is a button named by the form")
        if offered:
            check("Alt+1" in offered[0].description, "its description tells its key (%r)" % offered[0].description)
        check(turn_until(lambda: "辞書形の候補: книжка" in announced), "the offer is announced (%r)" % announced)

        # Chosen, its table shows where the form stood: the status line names the places, and each cell
        # that holds the form says so in its description.
        send("choose")
        placed = "книжки → книжка：主格・複数、生格・単数"
        check(turn_until(lambda: placed in announced), "the places are announced (%r)" % announced)

        def descriptions():
            return {
                (r, c): table.getAccessibleAt(r, c).description
                for r in range(table.nRows)
                for c in range(table.nColumns)
                if table.getAccessibleAt(r, c) is not None and table.getAccessibleAt(r, c).description
            }

        marked = {(1, 2): "探している形: книжки", (2, 1): "探している形: книжки"}
        check(turn_until(lambda: descriptions() == marked), "the marked cells are described (%r)" % descriptions())
        pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")
    finally:
        window.stdin.close()
        try:
            window.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            window.kill()
            window.wait()


main()
sys.exit(1 if failures else 0)
