#!/usr/bin/python3
"""Asks a top-level window to close, as a window manager's close button does (WM_DELETE_WINDOW).

Usage: wm-close.py TITLE  — exits 1 when no window has that title."""
import sys

from Xlib import X, display, protocol

from xwindow import find_window


def main():
    d = display.Display()
    target = find_window(d, sys.argv[1])
    if target is None:
        return 1
    protocols = d.intern_atom('WM_PROTOCOLS')
    delete = d.intern_atom('WM_DELETE_WINDOW')
    event = protocol.event.ClientMessage(window=target, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    target.send_event(event, event_mask=X.NoEventMask)
    d.flush()
    return 0


sys.exit(main())
