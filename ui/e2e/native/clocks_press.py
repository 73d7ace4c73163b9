# Presses a button of GNOME Clocks' timer list through the accessibility bus,
# as a user's click would: the first shown button whose description is the
# argument ("Start", "Pause", ...). Waits up to 60 s for the app and the
# button; exits 1 when neither comes.
import sys
import time

import pyatspi

wanted = sys.argv[1]


def buttons(node, out):
    if node is None:
        return
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.description == wanted:
        out.append(node)
        return
    for i in range(node.childCount):
        buttons(node.getChildAtIndex(i), out)


def shown(button):
    box = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    if box.width <= 0 or box.height <= 0:
        return False
    return button.queryComponent().contains(box.x + box.width // 2, box.y + box.height // 2, pyatspi.WINDOW_COORDS)


deadline = time.time() + 60
while time.time() < deadline:
    try:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "org.gnome.clocks":
                found = []
                buttons(app, found)
                for b in found:
                    if shown(b):
                        b.queryAction().doAction(0)
                        sys.exit(0)
    except Exception:
        pass  # the app is still building its window
    time.sleep(0.2)
sys.exit(1)
