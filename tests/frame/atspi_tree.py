#!/usr/bin/python3
"""Walks the program's windows through AT-SPI, as a screen reader sees them.

Fails on a control that takes the focus or would be announced but has no
name, on two buttons of one window with the same name, and on a text field
or list that no label names. The About box is opened and closed through its
toolbar button's accessible action, the way an assistive tool presses it.
A line of the JSP list tells its file's whole path, and Tab reaches the list
without selecting a line.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

R = Atspi.Role
ANNOUNCED = {
    R.PUSH_BUTTON, R.TOGGLE_BUTTON, R.CHECK_BOX, R.RADIO_BUTTON, R.TEXT, R.ENTRY,
    R.PASSWORD_TEXT, R.LIST, R.LIST_BOX, R.TABLE, R.TREE, R.TREE_TABLE, R.LABEL,
    R.ICON, R.IMAGE, R.PANEL, R.COMBO_BOX, R.SPIN_BUTTON, R.SLIDER, R.MENU,
    R.MENU_ITEM, R.PAGE_TAB, R.STATUS_BAR, R.TOOL_BAR, R.DIALOG, R.FRAME,
}
BUTTONS = {R.PUSH_BUTTON, R.TOGGLE_BUTTON}
LABELLED = {R.TEXT, R.ENTRY, R.LIST, R.LIST_BOX}
# What the glyph buttons and blank panes must say, beyond having a name.
EXPECTED = {
    "frame": {
        (R.PUSH_BUTTON, "添加 JSP 文件"), (R.PUSH_BUTTON, "添加 CLASS 文件"),
        (R.PUSH_BUTTON, "添加 JAR 文件"), (R.PUSH_BUTTON, "设为主页"),
        (R.PUSH_BUTTON, "运行"), (R.PUSH_BUTTON, "关于 Brewdeck"),
        (R.PUSH_BUTTON, "启动 WEB服务"), (R.PUSH_BUTTON, "停止 WEB服务"),
        (R.PANEL, "空白区域"), (R.TOOL_BAR, "工具栏"), (R.STATUS_BAR, "状态栏"),
        (R.LIST, "JSP 文件"), (R.LIST, "CLASS 文件"), (R.LIST, "JAR 文件"),
        (R.TEXT, "WEB应用名称"), (R.TEXT, "主页"),
    },
    "about": {(R.PUSH_BUTTON, "确定"), (R.IMAGE, "Brewdeck 程序图标")},
}
LOCK_KEYS = ("大写锁定", "数字锁定", "滚动锁定")


def role_name(node):
    return Atspi.role_get_name(node.get_role())


def walk(node, path=()):
    """Every showing node below (and with) node, with its path of roles."""
    states = node.get_state_set()
    if not states.contains(Atspi.StateType.SHOWING):
        return
    here = path + (f"{role_name(node)} '{node.get_name()}'",)
    yield node, here
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, here)


def relation_targets(node, kind):
    targets = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == kind:
            targets += [relation.get_target(i) for i in range(relation.get_n_targets())]
    return targets


def check_window(window, label):
    """Problems found in one top-level window, and its (role, name) pairs."""
    problems = []
    seen = set()
    buttons = {}
    nodes = list(walk(window))
    labels_for = [(node, relation_targets(node, Atspi.RelationType.LABEL_FOR))
                  for node, _ in nodes if node.get_role() == R.LABEL]
    for node, path in nodes:
        role, name = node.get_role(), node.get_name()
        seen.add((role, name))
        where = " > ".join(path)
        focusable = node.get_state_set().contains(Atspi.StateType.FOCUSABLE)
        if not name.strip() and (focusable or role in ANNOUNCED):
            problems.append(f"{label}: no name: {where}")
        if role in BUTTONS and name:
            buttons.setdefault(name, []).append(where)
        if role in LABELLED:
            naming = [lbl for lbl, targets in labels_for if node in targets]
            labelled_by = relation_targets(node, Atspi.RelationType.LABELLED_BY)
            # Qt 6.4's list views report no labelled-by relation of their own
            # (only widgets based on QAccessibleWidget do), so a list counts
            # as labelled when a label names it with label-for.
            if role in (R.LIST, R.LIST_BOX) and not labelled_by:
                labelled_by = naming
            if not labelled_by:
                problems.append(f"{label}: no label relation: {where}")
            for target in labelled_by:
                if target.get_role() != R.LABEL:
                    problems.append(f"{label}: labelled by a {role_name(target)}: {where}")
                elif target not in naming:
                    problems.append(f"{label}: label '{target.get_name()}' does not name it back: {where}")
                elif target.get_name() != name:
                    problems.append(f"{label}: named '{name}', its label says '{target.get_name()}': {where}")
    for name, places in buttons.items():
        if len(places) > 1:
            problems.append(f"{label}: {len(places)} buttons named '{name}': " + "; ".join(places))
    for role, name in EXPECTED[label] - seen:
        problems.append(f"{label}: missing {Atspi.role_get_name(role)} '{name}'")
    return problems, seen


def wait_for(what, find, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit(f"timed out waiting for {what}")


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find_window(app, role):
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None and window.get_role() == role \
                and window.get_state_set().contains(Atspi.StateType.SHOWING):
            return window
    return None


def find_node(window, role, name):
    for node, _ in walk(window):
        if node.get_role() == role and node.get_name() == name:
            return node
    return None


def press(node):
    # A Qt button's first action is its press.
    if Atspi.Action.get_n_actions(node) > 0:
        Atspi.Action.do_action(node, 0)
        return
    sys.exit(f"no press action on {role_name(node)} '{node.get_name()}'")


def press_in_child(pid, window_role, name):
    """Presses a button from a second client: a button that opens a modal
    dialog answers its action only once the dialog has closed."""
    return subprocess.Popen([sys.executable, __file__, "--press", str(pid), window_role, name])


def press_mode(pid, window_role, name):
    Atspi.init()
    app = wait_for("the program", lambda: find_app(pid))
    window = wait_for("its window", lambda: find_window(app, getattr(R, window_role)))
    press(wait_for(f"the button {name}", lambda: find_node(window, R.PUSH_BUTTON, name)))
    return 0


def check_file_lists(pid, frame):
    """The JSP list's line names its file and tells its whole path, and Tab
    reaches the list without selecting a line. (Qt 6.4 keeps popup menus out
    of the application's accessible children, so the list's context menu is
    checked by the form's suites.)"""
    problems = []
    jsp = find_node(frame, R.LIST, "JSP 文件")
    if jsp is None:
        return ["frame: no JSP list"]
    line = find_node(jsp, R.LIST_ITEM, "index.jsp")
    if line is None:
        problems.append("frame: the JSP list has no line 'index.jsp'")
    elif not line.get_description().endswith("/webapps/brewdeck/index.jsp") \
            or not line.get_description().startswith("/"):
        problems.append(f"frame: the line 'index.jsp' tells '{line.get_description()}', not its whole path")
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True, check=False).stdout.split()
    frame_window = windows[0] if windows else None
    for window in windows:
        if subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                          check=False).stdout.strip().endswith("Brewdeck"):
            frame_window = window
    if frame_window is None:
        return problems + ["frame: no X window of the program to type into"]
    subprocess.run(["xdotool", "windowfocus", "--sync", frame_window], check=False)
    # Tab round the form to the list, as a keyboard user gets there.
    def focused():
        jsp.clear_cache()
        return jsp.get_state_set().contains(Atspi.StateType.FOCUSED)

    for _ in range(12):
        if focused():
            break
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        time.sleep(0.2)
    if not focused():
        return problems + ["frame: Tab does not reach the JSP list"]
    # Tabbing in chose nothing: a screen reader announces the list alone.
    # (Qt 6.4's bridge has no selection interface; each line says whether it
    # is selected.)
    if line is not None:
        line.clear_cache()
        if line.get_state_set().contains(Atspi.StateType.SELECTED):
            problems.append("frame: Tab into the JSP list selected the line 'index.jsp'")
    return problems


def main():
    if sys.argv[1] == "--press":
        return press_mode(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    pid = int(sys.argv[1])
    Atspi.init()
    app = wait_for("the program on the accessibility bus", lambda: find_app(pid))
    frame = wait_for("the main window", lambda: find_window(app, R.FRAME))
    # The form is filled by the first update; wait until its fields are named.
    wait_for("the form", lambda: find_node(frame, R.PUSH_BUTTON, "运行"))

    problems, seen = check_window(frame, "frame")
    for key in LOCK_KEYS:
        if not any(role == R.LABEL and name.startswith(key + "：") for role, name in seen):
            problems.append(f"frame: no lock-key pane that names {key} and its state")

    problems += check_file_lists(pid, frame)

    about_button = press_in_child(pid, "FRAME", "关于 Brewdeck")
    about = wait_for("the About box", lambda: find_window(app, R.DIALOG))
    about_problems, _ = check_window(about, "about")
    problems += about_problems
    press(find_node(about, R.PUSH_BUTTON, "确定"))
    wait_for("the About box to close", lambda: None if find_window(app, R.DIALOG) else True)
    if about_button.wait(timeout=30) != 0:
        problems.append("the About button's action failed")

    for problem in problems:
        print(problem)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
