#!/usr/bin/python3
"""Drops files onto a window as a file manager does: an X drag source speaking the XDND protocol
offers the files as text/uri-list, enters the window titled TITLE, moves over (X, Y) of it, and
drops there. It answers the target's requests for the data and waits for the target to finish.

Usage: xdnd-drop.py TITLE X Y PATH... — exits 1 when no window has that title, 2 when the window
does not accept drops, 3 when the target did not finish the drop in time. With HOVER_SECONDS in
the environment it stays over the window that long before dropping (to look at the drop overlay).
With TEXT in the environment it offers that text (text/plain) instead of files, and takes no PATH."""
import os
import sys
import time
from urllib.parse import quote

from Xlib import X, display
from Xlib.protocol import event

from xwindow import find_window

XDND_VERSION = 5


def main():
    title = sys.argv[1]
    x, y = int(sys.argv[2]), int(sys.argv[3])
    uris = ''.join(f'file://{quote(os.path.abspath(p))}\r\n' for p in sys.argv[4:]).encode()
    text = os.environ.get('TEXT')
    d = display.Display()
    root = d.screen().root
    target = find_window(d, title)
    if target is None:
        return 1
    atom = d.intern_atom
    aware = target.get_full_property(atom('XdndAware'), X.AnyPropertyType)
    if aware is None:
        return 2
    version = min(XDND_VERSION, aware.value[0])
    uri_list = atom('text/uri-list')
    # What this drag offers: the files, or else the text in the usual text types.
    if text is None:
        offers = {uri_list: uris}
    else:
        offers = {atom(name): text.encode() for name in ('text/plain;charset=utf-8', 'UTF8_STRING', 'text/plain')}
    selection = atom('XdndSelection')
    copy = atom('XdndActionCopy')

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    source.set_selection_owner(selection, X.CurrentTime)
    d.sync()
    origin = target.translate_coords(root, 0, 0)
    root_x, root_y = x - origin.x, y - origin.y

    def send(kind, data):
        message = event.ClientMessage(window=target, client_type=atom(kind), data=(32, data + [0] * (5 - len(data))))
        target.send_event(message, event_mask=X.NoEventMask)
        d.sync()

    def answer(request):
        """Gives the offered data to a target that asks for it."""
        prop = request.property or request.target
        if request.target in offers:
            request.requestor.change_property(prop, request.target, 8, offers[request.target])
        else:
            prop = X.NONE
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                       target=request.target, property=prop)
        request.requestor.send_event(notify, event_mask=X.NoEventMask)
        d.sync()

    def pump(seconds, until=None):
        """Handles events for up to `seconds`; returns the client message named `until` when it came."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            while d.pending_events():
                e = d.next_event()
                if e.type == X.SelectionRequest:
                    answer(e)
                elif e.type == X.ClientMessage and until and e.client_type == atom(until):
                    return e
            time.sleep(0.01)
        return None

    send('XdndEnter', [source.id, version << 24, *list(offers)[:3]])
    status = None
    # Several positions, as a moving pointer gives; the target answers each with a status.
    for step in range(6):
        send('XdndPosition', [source.id, 0, ((root_x + step) << 16) | (root_y + step), X.CurrentTime, copy])
        status = pump(1.0, 'XdndStatus') or status
    pump(float(os.environ.get('HOVER_SECONDS', '0')))
    if status is None or not status.data[1][1] & 1:
        send('XdndLeave', [source.id])
        return 2
    send('XdndDrop', [source.id, 0, X.CurrentTime])
    finished = pump(10.0, 'XdndFinished')
    return 0 if finished else 3


if __name__ == '__main__':
    sys.exit(main())
