#!/usr/bin/python3
"""Gives the keyboard focus to a top-level window and raises it, as a window manager does when the
user clicks the window.

Usage: wm-focus.py TITLE  — exits 1 when no window has that title."""
import sys

from Xlib import X, display

from xwindow import find_window


def main():
    d = display.Display()
    target = find_window(d, sys.argv[1])
    if target is None:
        return 1
    target.configure(stack_mode=X.Above)
    target.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    return 0


sys.exit(main())
