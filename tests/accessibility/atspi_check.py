"""The programs as assistive technology sees them, through AT-SPI: the main
window, the frame list, the skin list, the message log and the Packages
window of meshscope, and qorwal's window. In each window every control can
be focused and is reached by Tab from the others, every label says
something, and the labels that show a value (the playback speed, the status
bar, the Packages window's count) carry that value in what a screen reader
reads.

    atspi_check.py MESHSCOPE QORWAL MAKEDEMO

Runs on an X server and a private D-Bus session of its own
(tests/support/run-atspi-test.sh). Exit status: 0 passed, 1 failed, 77
skipped (the accessibility bus could not be started).
"""
import os
import re
import subprocess
import sys
import time

SKIP = 77


def probe_bus():
    """Whether the accessibility bus answers: in a process of its own, as
    the library ends a process that cannot reach the bus."""
    try:
        probe = subprocess.run(
            [sys.executable, "-c", "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"],
            capture_output=True, text=True, timeout=20)
    except subprocess.TimeoutExpired:
        return "no answer in 20 seconds"
    if probe.returncode == 0:
        return None
    if "No module named" in probe.stderr:  # the package is in scripts/install-deps
        print(f"atspi_check: python3-pyatspi is missing: {probe.stderr.strip()}", file=sys.stderr)
        sys.exit(1)
    return probe.stderr.strip().splitlines()[-1] if probe.stderr.strip() else f"status {probe.returncode}"


# The accessibility bus is started on demand; a machine that cannot start
# it skips the test.
if __name__ == "__main__":
    reason = probe_bus()
    if reason:
        print(f"atspi_check: SKIPPED: the accessibility bus did not start ({reason})")
        sys.exit(SKIP)

import pyatspi  # noqa: E402 (after the probe: importing it may end the process)

# Roles a user operates: each must take the keyboard focus.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB_LIST,
}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def wait_for(what, probe, seconds=15.0):
    """probe() until it gives something true; AT-SPI calls may fail while a
    program starts, which counts as not yet."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception:  # a window or object that is going or coming
            pass
        if time.monotonic() > end:
            raise TimeoutError(what)
        time.sleep(0.1)


def walk(acc, depth=0):
    yield acc
    if depth > 30:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def describe(acc):
    return f"{acc.getRoleName()} '{acc.name}'"


def find_app(name):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        return None
    return wait_for(f"{name} on the accessibility bus", probe)


def window(app, title):
    def probe():
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and (w.name == title or w.name.startswith(title + " [")) and showing(w):
                return w
        return None
    return wait_for(f"the window '{title}'", probe)


def controls(win):
    # Menus are reached by Alt and F10; list items and table cells by their list.
    return [a for a in walk(win)
            if a.getRole() in CONTROL_ROLES and showing(a)
            and a.parent is not None and a.parent.getRole() != pyatspi.ROLE_COMBO_BOX]


def focused(win):
    for a in walk(win):
        if a.getState().contains(pyatspi.STATE_FOCUSED) and a.getRole() in CONTROL_ROLES | {pyatspi.ROLE_FILLER}:
            return a
    return None


def key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


TAB = 0xFF09


def check_keyboard(title, win, extra=()):
    """Every control can take the focus, and Tab from the first one visits
    them all."""
    wanted = controls(win) + list(extra)
    if not wanted:
        fail(f"{title}: no control found")
        return
    for c in wanted:
        if not c.getState().contains(pyatspi.STATE_FOCUSABLE):
            fail(f"{title}: {describe(c)} cannot take the keyboard focus")
    # A click gives a control the focus, as a user's would: one that does
    # nothing when clicked (a list, a text), not a button or a chooser.
    first = next((c for c in wanted if c.getRole() in {pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TEXT}),
                 wanted[0])
    x, y, w, h = first.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + min(w // 2, 20), y + h - 4, "b1c")
    try:
        wait_for(f"{title}: the focus on {describe(first)}", lambda: focused(win) == first, 5)
    except TimeoutError as e:
        fail(str(e))
        return
    names = {(c.getRoleName(), c.name) for c in wanted}
    seen = set()
    for _ in range(len(wanted) + 2):
        f = focused(win)
        if f is not None:
            seen.add((f.getRoleName(), f.name))
        if seen >= names:
            break
        before = f
        key(TAB)
        try:
            wait_for("the focus to move", lambda: focused(win) != before, 2)
        except TimeoutError:
            pass  # the last control, or one that keeps Tab: the set tells
    for role, name in sorted(names - seen):
        fail(f"{title}: Tab never reaches {role} '{name}' (reached: {sorted(seen)})")


def check_labels(title, win):
    """A label that says nothing is read as nothing."""
    labels = [a for a in walk(win) if a.getRole() == pyatspi.ROLE_LABEL and showing(a)]
    for a in labels:
        if not a.name.strip():
            fail(f"{title}: a label without a name")
    return [a.name for a in labels]


def expect_value(title, names, pattern, what):
    if not any(re.search(pattern, n) for n in names):
        fail(f"{title}: no label reads {what} ({pattern}); the labels read {names}")


def start(argv, env):
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    meshscope, qorwal, makedemo = sys.argv[1:4]
    scratch = os.environ.get("QOR_TEST_SCRATCH") or "/tmp"
    config = os.environ["XDG_CONFIG_HOME"]
    data = os.path.join(scratch, "data")
    subprocess.run([makedemo, data, "--config", config], check=True)
    geometry = subprocess.run([makedemo, "--geometry"], check=True, capture_output=True, text=True).stdout.strip()

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    programs = [start([meshscope, "--geometry", geometry, os.path.join(data, "demo.mvm")], env),
                start([qorwal, os.path.join(data, "textures/demo/loose.wal")], env)]
    try:
        app = find_app("meshscope")
        main_window = window(app, "Model viewer")
        frames = window(app, "Frame List")
        wait_for("the demo's frames in the frame list",
                 lambda: sum(1 for a in walk(frames) if a.getRole() == pyatspi.ROLE_LIST_ITEM) >= 12)

        # The main window: the 3D view takes the keys; the status bar's values.
        view = wait_for("the 3D view", lambda: next(
            (a for a in walk(main_window) if a.name == "3D View" and a.getRole() == pyatspi.ROLE_FILLER), None))
        if not view.getState().contains(pyatspi.STATE_FOCUSABLE):
            fail("main window: the 3D view cannot take the keyboard focus")
        names = check_labels("main window", main_window)
        for pattern, what in ((r"^Frame: \d+$", "the frame"), (r"^Zoom: 30$", "the zoom"),
                              (r"^Angle1: 0$", "the first angle"), (r"^Angle2: 0$", "the second angle")):
            expect_value("main window", names, pattern, what)

        # The frame list: the sequence chooser and the speed.
        names = check_labels("Frame List", frames)
        expect_value("Frame List", names, r"\b15 fps\b", "the playback speed")
        check_keyboard("Frame List", frames)

        skins = window(app, "Skin List")
        check_labels("Skin List", skins)
        items = [a.name for a in walk(skins) if a.getRole() == pyatspi.ROLE_LIST_ITEM]
        if not any("models/demo/body.wal" in n for n in items):
            fail(f"Skin List: the skins' lines are not read: {items}")
        check_keyboard("Skin List", skins)

        messages = window(app, "Messages")
        log = [a for a in walk(messages) if a.getRole() == pyatspi.ROLE_TEXT]
        if not log or "Loading: " not in log[0].queryText().getText(0, -1):
            fail("Messages: the log's lines are not read")
        check_keyboard("Messages", messages)

        # File > Browse packages..., as a screen reader's user would choose it.
        browse = wait_for("the menu item Browse packages...", lambda: next(
            (a for a in walk(main_window)
             if a.getRole() == pyatspi.ROLE_MENU_ITEM and a.name == "Browse packages..."), None))
        browse.queryAction().doAction(0)
        packages = window(app, "Packages")
        names = wait_for("the Packages window's count",
                         lambda: [n for n in check_labels("Packages", packages) if "entries" in n])
        expect_value("Packages", names, r"^\d+ entries in 1 package", "the number of entries")
        check_keyboard("Packages", packages)

        # qorwal: its menu and the picture, which says what it shows.
        converter = find_app("qorwal")
        form = window(converter, "QorWAL")
        names = check_labels("qorwal", form)
        expect_value("qorwal", names, r"^Picture: 64 x 64, level 0$", "the picture's size and level")
        expect_value("qorwal", names, r"^Zoom: 1x$", "the zoom")
        expect_value("qorwal", names, r"^Pixel: none$", "the pixel under the mouse")
        picture = wait_for("qorwal's picture", lambda: next(
            (a for a in walk(form) if a.name == "QorWAL" and a.getRole() != pyatspi.ROLE_FRAME), None))
        wait_for("qorwal's picture described", lambda: picture.description)
        if "64 x 64" not in picture.description:
            fail(f"qorwal: the picture reads '{picture.name}', '{picture.description}', not its size")
        menus = [a for a in walk(form) if a.getRole() == pyatspi.ROLE_MENU_BAR]
        if not menus or not any(a.name == "File" for a in walk(menus[0])):
            fail("qorwal: no File menu on the accessibility bus")
        else:
            # The closed menu, as a screen reader's overview reads it: every item there.
            file_menu = next(a for a in walk(menus[0]) if a.name == "File")
            items = [a.name for a in walk(file_menu) if a.name]
            for item in ("Open...", "Open recent", "Save...", "Import...", "Export...", "Export mip levels..."):
                if item not in items:
                    fail(f"qorwal: the closed File menu reads {items}, without '{item}'")
    except TimeoutError as e:
        fail(f"waited in vain for {e}")
    finally:
        for p in programs:
            p.terminate()
        for p in programs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()

    if failures:
        print(f"atspi_check: {len(failures)} problem(s)", file=sys.stderr)
        sys.exit(1)
    print("atspi_check: passed")


if __name__ == "__main__":
    main()
