// The multi-selection shared by the Documents and Files tabs: document ids and stored file names
// in one set, with the anchor of the last Cmd/Ctrl or Shift click.

export interface Selection {
  ids: ReadonlySet<string>;
  anchor: string | null;
}

export const EMPTY_SELECTION: Selection = { ids: new Set(), anchor: null };

/** Cmd/Ctrl-click: the entry joins or leaves the selection and becomes the anchor. */
export function toggleSelected(selection: Selection, id: string): Selection {
  const ids = new Set(selection.ids);
  if (ids.has(id)) ids.delete(id);
  else ids.add(id);
  return { ids, anchor: id };
}

/**
 * Shift-click: every entry listed between the anchor and the clicked one joins the selection.
 * An entry listed twice (a favourite document) counts at its first place. Without an anchor, or
 * when either end is not listed, it acts as a Cmd/Ctrl-click.
 */
export function selectRange(selection: Selection, id: string, listed: readonly string[]): Selection {
  const from = selection.anchor === null ? -1 : listed.indexOf(selection.anchor);
  const to = listed.indexOf(id);
  if (from < 0 || to < 0) return toggleSelected(selection, id);
  const ids = new Set(selection.ids);
  for (const entry of listed.slice(Math.min(from, to), Math.max(from, to) + 1)) ids.add(entry);
  return { ids, anchor: id };
}
