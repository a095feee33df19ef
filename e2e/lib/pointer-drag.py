#!/usr/bin/python3
"""Drags with the real pointer, as a user does: presses the left button at (x1, y1) of the window
titled TITLE, moves in small steps to (x2, y2) of the same window (which may lie outside it), and
releases there. Coordinates are relative to the window's top-left corner; the window is raised
first.

Usage: pointer-drag.py TITLE X1 Y1 X2 Y2 — exits 1 when no window has that title."""
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

from xwindow import find_window


def main():
    title = sys.argv[1]
    x1, y1, x2, y2 = (int(v) for v in sys.argv[2:6])
    d = display.Display()
    root = d.screen().root
    target = find_window(d, title)
    if target is None:
        return 1
    # Without a window manager windows overlap at the same place: the pointer acts on the top one.
    target.configure(stack_mode=X.Above)
    d.sync()
    time.sleep(0.1)
    origin = target.translate_coords(root, 0, 0)
    ox, oy = -origin.x, -origin.y

    def move(x, y):
        xtest.fake_input(d, X.MotionNotify, x=ox + x, y=oy + y)
        d.sync()
        time.sleep(0.02)

    move(x1, y1)
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    time.sleep(0.05)
    steps = 20
    for i in range(1, steps + 1):
        move(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
    time.sleep(0.05)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    return 0


if __name__ == '__main__':
    sys.exit(main())
