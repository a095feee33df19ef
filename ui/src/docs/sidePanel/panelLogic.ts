// What the Docs side panel lists and how far its previews zoom, as plain functions.
import { NOTE_CATEGORIES, type Note } from '../../project';
import { categoryOf, FAVORITES_GROUP } from '../list/documentList';

export interface NoteGroup {
  id: string;
  notes: Note[];
}

/** The favourites (when there are any), then each category that has notes, in the fixed order. */
export function noteGroups(notes: readonly Note[]): NoteGroup[] {
  const favorites = notes.filter((note) => note.favorite === true);
  const groups: NoteGroup[] = favorites.length > 0 ? [{ id: FAVORITES_GROUP, notes: favorites }] : [];
  for (const category of NOTE_CATEGORIES) {
    const inCategory = notes.filter((note) => categoryOf(note) === category);
    if (inCategory.length > 0) groups.push({ id: category, notes: inCategory });
  }
  return groups;
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.25;
export const zoomIn = (factor: number) => Math.min(ZOOM_MAX, factor + ZOOM_STEP);
export const zoomOut = (factor: number) => Math.max(ZOOM_MIN, factor - ZOOM_STEP);
