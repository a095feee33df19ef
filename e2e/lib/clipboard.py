"""Owns the X clipboard with the text of a file until it is ended, so a test can paste for real.

Prints "ready" once the clipboard is taken. Usage: clipboard.py FILE
"""
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

with open(sys.argv[1], encoding='utf-8') as source:
    text = source.read()
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(text, -1)
print('ready', flush=True)
Gtk.main()
