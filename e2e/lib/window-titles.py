#!/usr/bin/python3
"""Prints the titles of the mapped top-level windows as one JSON array."""
import json

from Xlib import X, display


def main():
    d = display.Display()
    atoms = [d.intern_atom('_NET_WM_NAME'), d.intern_atom('WM_NAME')]
    titles = []
    for window in d.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            for atom in atoms:
                name = window.get_full_property(atom, 0)
                if name is not None:
                    titles.append(name.value.decode('utf-8', 'replace'))
                    break
        except Exception:
            pass  # windows may vanish while we look
    print(json.dumps(titles))


main()
