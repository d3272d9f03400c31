#!/usr/bin/env python3
"""What a screen reader hears of the real window, read from the AT-SPI events and answers it acts on.

Orca presents an object without the focus only as a notification that becomes showing
(object:state-changed:showing), and says a cell's column by the table's column header. Run inside a
D-Bus session of its own under Xvfb: `atspi_speech.py SPEECH_WINDOW_PROGRAM`.
"""
import subprocess
import sys
import time

import pyatspi

from atspi_support import WAIT_S, check, failures, find_all, find_window, role, turn_until

heard = []  # the notifications' names, as each became showing


def on_showing(event):
    if event.detail1 == 1 and event.source is not None and role(event.source) == "notification":
        # Qt's event carries no string: the name is read from the source as the event comes.
        heard.append(event.source.name)


def main():
    window = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(command):
        window.stdin.write(command + "\n")
        window.stdin.flush()

    def said(text, times=1):
        return turn_until(lambda: heard.count(text) >= times)

    try:
        check(window.stdout.readline().strip() == "ready", "the window started")
        frame = find_window(pyatspi.Registry)
        check(frame is not None, "the window is on the accessibility bus")
        if frame is None:
            return
        pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
        # The window's bridge hears of the new listener over the bus, and sends no event of that kind
        # until it has: the first lookup is made again until its news comes, or the time is up.
        arrival = "книга の変化表（名詞）"
        end = time.monotonic() + WAIT_S
        send("lookup книга")
        while not said(arrival) and time.monotonic() < end:
            send("lookup книга")
        check(arrival in heard, "a table's arrival is said with its word and kind (%r)" % heard)
        fields = find_all(frame, lambda n: role(n) == "text" and n.getState().contains(pyatspi.STATE_EDITABLE))
        check(len(fields) == 1 and fields[0].getState().contains(pyatspi.STATE_FOCUSED),
              "the focus stays in the word field")

        # Every status message is said, whatever has the focus; the same message twice is said twice.
        for command, text, times in [("copy", "コピーしました: книга", 1),
                                     ("copy", "コピーしました: книга", 2),
                                     ("table", "表をコピーしました: 4 行 × 5 列", 1),
                                     ("zoom", "表示倍率: 113%（18 pt）", 1)]:
            send(command)
            check(said(text, times), "%s is said (%r)" % (text, heard))
        # What the status line shows meanwhile is the window tests' to check: a copy's clearing, a second
        # after it, may already have emptied it on a busy machine.
        statuses = find_all(frame, lambda n: role(n) == "status bar")
        check(len(statuses) == 1, "one status line")

        send("lookup читати")
        check(said("читати の変化表（動詞）"), "a verb table is said as one (%r)" % heard)
        send("lookup новий")
        check(said("новий の変化表（形容詞）"), "an adjective's table is said as one (%r)" % heard)

        # A cell is said with its column's header row: Orca reads the table's column header.
        grids = find_all(frame, lambda n: role(n) in ("tree table", "table", "tree"))
        check(len(grids) == 1, "one grid")
        table = grids[0].queryTable()
        wanted = ["відмінок（格）", "однина（単数） чол. р.（男性）", "однина（単数） жін. р.（女性）",
                  "однина（単数） сер. р.（中性）", "множина（複数）"]

        def names():
            return [table.getColumnHeader(c).name if table.getColumnHeader(c) else None
                    for c in range(table.nColumns)]

        check(turn_until(lambda: names() == wanted), "the columns are named by the header rows (%r)" % names())
        check(table.getColumnHeader(1).description == "2列目", "a column's place is its description")
        focused = []

        def on_focus(event):
            if event.detail1 == 1 and event.source is not None and role(event.source) == "table cell":
                focused.append(event.source.name)

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        send("cell 2 1")
        end = time.monotonic() + WAIT_S
        while not turn_until(lambda: "новий" in focused, seconds=2.0) and time.monotonic() < end:
            send("cell 2 1")
        send("key right")
        check(turn_until(lambda: focused[-1:] == ["нова"]), "the focus moves right (%r)" % focused)
        check(table.getColumnHeader(table.getColumnAtIndex(table.getIndexAt(2, 2))).name == wanted[2],
              "the column the focus moved into is named by its header rows")

        # A table that replaces another while the grid has the focus keeps the focus at the same place, on
        # a cell of the new table.
        focused.clear()
        send("lookup книга")
        check(said(arrival, heard.count(arrival) + 1), "the new table is said (%r)" % heard)
        check(turn_until(lambda: "книг" in focused), "the focus is on the new table's cell at its place (%r)" % focused)
        check(table.getColumnHeader(1).name == "однина（単数）" and table.getColumnHeader(3).name == "4列目",
              "the columns are named again: by their place where the header rows say nothing")
        pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")

        # A lookup that ends in a dialog is said by the dialog, not as an arrival.
        send("lookup ккк")
        desktop = pyatspi.Registry.getDesktop(0)
        check(turn_until(lambda: find_all(desktop, lambda n: role(n) in ("alert", "dialog") and n.name == "検索結果")),
              "the dialog opens")
        send("close")
        check(not any("ккк" in text for text in heard), "no arrival is said for it (%r)" % heard)
        pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    finally:
        window.stdin.close()
        try:
            window.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            window.kill()
            window.wait()


main()
sys.exit(1 if failures else 0)
