#!/usr/bin/python3
"""Drives the installed program as its user would, through AT-SPI: adds a
JSP page with the JSP "+" and its file dialog, starts the server from the
toolbar, reads the page over HTTP, stops the server.

usage: drive_program.py PID PAGE EXPECTED
       drive_program.py --press PID NAME
PAGE is the file to add, EXPECTED a text its response must hold.
"""

import os
import subprocess
import sys
import time
import urllib.error
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

R = Atspi.Role


def fail(message):
    sys.exit(f"FAIL: {message}")


def wait_for(what, find, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    fail(f"{what} did not show within {timeout:.0f} s")


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def nodes(node):
    """Every showing node below (and with) node."""
    try:
        if not node.get_state_set().contains(Atspi.StateType.SHOWING):
            return
        yield node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                yield from nodes(child)
    except gi.repository.GLib.Error:
        return  # a window that closed while it was walked


def windows(app):
    app.clear_cache()
    return [app.get_child_at_index(i) for i in range(app.get_child_count())]


def find_node(window, role, name):
    for node in nodes(window):
        if node.get_role() == role and node.get_name() == name:
            return node
    return None


def frame_of(app):
    for window in windows(app):
        if window is not None and window.get_role() == R.FRAME and window.get_name().endswith("Brewdeck"):
            return window
    return None


def other_windows(app):
    """The program's windows beside the main window: dialogs and messages."""
    return [w for w in windows(app) if w is not None and w.get_role() != R.FRAME
            and w.get_state_set().contains(Atspi.StateType.SHOWING)]


def texts(window):
    said = []
    for node in nodes(window):
        if node.get_role() == R.LABEL and node.get_name():
            said.append(node.get_name())
    return " / ".join(said)


def press(node):
    # A Qt button's first action is its press.
    if Atspi.Action.get_n_actions(node) == 0:
        fail(f"no press action on '{node.get_name()}'")
    Atspi.Action.do_action(node, 0)


def press_in_child(pid, name):
    """Presses a button of the main window from a second client: a button
    that opens a modal dialog answers its action only once the dialog has
    closed."""
    return subprocess.Popen([sys.executable, __file__, "--press", str(pid), name])


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            return response.status, response.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, ""
    except (urllib.error.URLError, OSError):
        return None, ""


def add_page(pid, app, page):
    press_in_child(pid, "添加 JSP 文件")
    dialog = wait_for("the JSP file dialog", lambda: next(iter(other_windows(app)), None))
    # The dialog's name field has the focus; the whole path in it opens the file.
    field = wait_for("the dialog's focused name field", lambda: next(
        (n for n in nodes(dialog) if n.get_role() in (R.TEXT, R.ENTRY)
         and n.get_state_set().contains(Atspi.StateType.FOCUSED)), None))
    if not Atspi.EditableText.set_text_contents(field, page):
        fail("the dialog's name field did not take the path")
    wait_for("the dialog's default button", lambda: next(
        (n for n in nodes(dialog) if n.get_role() == R.PUSH_BUTTON
         and n.get_state_set().contains(Atspi.StateType.IS_DEFAULT)), None))
    chooser = dialog.get_name()
    subprocess.Popen([sys.executable, __file__, "--press-default", str(pid)])
    name = os.path.basename(page)

    def listed_or_said():
        frame = frame_of(app)
        if frame is not None:
            jsp = find_node(frame, R.LIST, "JSP 文件")
            if jsp is not None and find_node(jsp, R.LIST_ITEM, name) is not None:
                return "listed"
        for window in other_windows(app):
            if window.get_role() == R.ALERT or window.get_name() != chooser:
                return texts(window) or window.get_name()
        return None

    outcome = wait_for(f"{name} in the JSP list", listed_or_said)
    if outcome != "listed":
        fail(f"adding {name} ended with the message: {outcome}")


def main():
    Atspi.init()
    if sys.argv[1] == "--press":
        app = wait_for("the program", lambda: find_app(int(sys.argv[2])))
        frame = wait_for("its main window", lambda: frame_of(app))
        press(wait_for(f"the button {sys.argv[3]}", lambda: find_node(frame, R.PUSH_BUTTON, sys.argv[3])))
        return 0
    if sys.argv[1] == "--press-default":
        app = wait_for("the program", lambda: find_app(int(sys.argv[2])))
        for window in other_windows(app):
            for node in nodes(window):
                if node.get_role() == R.PUSH_BUTTON and node.get_state_set().contains(Atspi.StateType.IS_DEFAULT):
                    press(node)
                    return 0
        fail("no default button to press")

    pid, page, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    # With a fourth argument, a folder: once the page is served the driver
    # says so there (a file "serving") and waits for "go-on" before it checks
    # the page once more and stops, so the package can be upgraded meanwhile.
    pause = sys.argv[4] if len(sys.argv) > 4 else None
    app = wait_for("the program on the accessibility bus", lambda: find_app(pid))
    wait_for("the main window", lambda: frame_of(app))
    add_page(pid, app, page)
    url = "http://127.0.0.1:8080/brewdeck/" + os.path.basename(page)

    press_in_child(pid, "启动 WEB服务")
    status, body = None, ""
    deadline = time.monotonic() + 180
    while time.monotonic() < deadline and not (status == 200 and expected in body):
        time.sleep(1)
        status, body = fetch(url)
    if status != 200 or expected not in body:
        fail(f"{url} answered {status} with {body[:300]!r}, not a page holding {expected!r}")
    print(f"served: {body.strip()}")

    if pause:
        open(os.path.join(pause, "serving"), "w").close()
        go_on = os.path.join(pause, "go-on")
        wait_for("the word to go on", lambda: os.path.exists(go_on), timeout=300)
        status, body = fetch(url)
        if status != 200 or expected not in body:
            fail(f"after the upgrade {url} answered {status} with {body[:300]!r}")
        print(f"served after the upgrade: {body.strip()}")

    press_in_child(pid, "停止 WEB服务")
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline and fetch(url)[0] is not None:
        time.sleep(1)
    if fetch(url)[0] is not None:
        fail("the server still answers after 停止 WEB服务")
    return 0


if __name__ == "__main__":
    sys.exit(main())
