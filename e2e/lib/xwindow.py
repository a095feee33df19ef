"""Finding a top-level window of the app under X by its title, for the scripts beside this file."""


def find_window(d, title):
    """The window whose _NET_WM_NAME or WM_NAME is exactly `title`, or None."""
    atoms = [d.intern_atom('_NET_WM_NAME'), d.intern_atom('WM_NAME')]

    def search(window):
        try:
            for atom in atoms:
                name = window.get_full_property(atom, 0)
                if name is not None and name.value.decode('utf-8', 'replace') == title:
                    return window
            for child in window.query_tree().children:
                found = search(child)
                if found:
                    return found
        except Exception:
            pass  # windows may vanish while we look
        return None

    return search(d.screen().root)
