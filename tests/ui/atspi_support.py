"""What the AT-SPI tests share: their checks, a bounded turn of the GLib main loop, and a walk of the tree.

Every wait is a bounded loop over the GLib main loop; nothing sleeps for a fixed time.
"""
import time

from gi.repository import GLib

WAIT_S = 60  # far more than the bus and the window take on a loaded machine
APP_TITLE = "ウクライナ語変化表"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    else:
        print("ok:", what, flush=True)


def turn_until(done, seconds=WAIT_S):
    """Turns the GLib main loop until done() holds or the time is up; whether it holds."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while not done():
        if time.monotonic() > end:
            return False
        deadline = GLib.timeout_add(50, lambda: False)
        context.iteration(True)
        GLib.source_remove(deadline) if context.find_source_by_id(deadline) else None
    return True


def find_all(node, predicate, found=None, depth=0):
    found = [] if found is None else found
    if node is None or depth > 12:
        return found
    if predicate(node):
        found.append(node)
    for i in range(min(node.childCount, 200)):
        find_all(node.getChildAtIndex(i), predicate, found, depth + 1)
    return found


def role(node):
    return node.getRoleName()


def find_window(registry):
    """The window's frame once it is on the bus, or None when it does not come in time. The desktop is
    asked for again on each turn: on a loaded machine the registry may come up after the first question,
    which then saw none."""
    frames = []

    def window_seen():
        try:
            desktop = registry.getDesktop(0)
            frames[:] = [
                child
                for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
                if app is not None
                for child in (app.getChildAtIndex(j) for j in range(app.childCount))
                if child is not None and child.name == APP_TITLE
            ]
        except Exception:  # the registry not up yet, or an application leaving the bus meanwhile
            frames[:] = []
        return bool(frames)

    turn_until(window_seen)
    return frames[0] if frames else None
