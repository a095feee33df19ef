// The Documents tab's list: filter, sort and groups of the project's documents.
import { NOTE_CATEGORIES, type Note } from '../../project';

export const FAVORITES_GROUP = '_favorites';

export type DocumentSort = 'name' | 'date';

export interface DocumentGroup {
  /** A category id or FAVORITES_GROUP. */
  id: string;
  notes: Note[];
}

export const categoryOf = (note: Note): string => (note.category ? note.category : 'notes');

const collator = new Intl.Collator();

export function documentGroups(notes: readonly Note[], search: string, sort: DocumentSort): DocumentGroup[] {
  const needle = search.toLowerCase();
  const found = needle
    ? notes.filter((note) => note.title.toLowerCase().includes(needle) || note.content.toLowerCase().includes(needle))
    : [...notes];
  if (sort === 'name') found.sort((a, b) => collator.compare(a.title, b.title));
  else {
    const stamp = (note: Note) => note.updatedAt || note.createdAt || '';
    found.sort((a, b) => (stamp(a) < stamp(b) ? 1 : stamp(a) > stamp(b) ? -1 : 0));
  }
  const groups: DocumentGroup[] = [];
  const favorites = found.filter((note) => note.favorite === true);
  if (favorites.length > 0) groups.push({ id: FAVORITES_GROUP, notes: favorites });
  for (const category of NOTE_CATEGORIES) {
    const members = found.filter((note) => categoryOf(note) === category);
    if (members.length > 0) groups.push({ id: category, notes: members });
  }
  return groups;
}

/** The ids of the rows as listed: collapsed groups show no rows; a favourite appears twice. */
export function listedIds(groups: readonly DocumentGroup[], collapsed: ReadonlySet<string>): string[] {
  return groups.filter((group) => !collapsed.has(group.id)).flatMap((group) => group.notes.map((note) => note.id));
}
