#!/usr/bin/python3
"""Asks a top-level window to close, as a window manager's close button does (WM_DELETE_WINDOW).

Usage: wm-close.py TITLE  — exits 1 when no window has that title."""
import sys

from Xlib import X, display, protocol


def find(window, atom_name, title):
    try:
        name = window.get_full_property(atom_name, 0)
        if name is not None and name.value.decode('utf-8', 'replace') == title:
            return window
        for child in window.query_tree().children:
            found = find(child, atom_name, title)
            if found:
                return found
    except Exception:
        pass
    return None


def main():
    d = display.Display()
    target = find(d.screen().root, d.intern_atom('_NET_WM_NAME'), sys.argv[1]) or \
        find(d.screen().root, d.intern_atom('WM_NAME'), sys.argv[1])
    if target is None:
        return 1
    protocols = d.intern_atom('WM_PROTOCOLS')
    delete = d.intern_atom('WM_DELETE_WINDOW')
    event = protocol.event.ClientMessage(window=target, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    target.send_event(event, event_mask=X.NoEventMask)
    d.flush()
    return 0


sys.exit(main())
