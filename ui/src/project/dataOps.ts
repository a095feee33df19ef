// The changes the views make to a project's data, as pure functions from data to new data.
import type { Clock } from './ids';
import { effectiveStatus, starterText } from './projectDocument';
import type { ChatMessage, Item, NewItem, Note, ProjectData } from './types';

const STATUS_CYCLE: Readonly<Record<string, string>> = { open: 'in_progress', in_progress: 'done', done: 'open' };

/** Copies the given keys over an entity, each as an own key (an entity may carry any key). */
function withKeys<T extends object>(entity: T, changes: Record<string, unknown>): T {
  return { ...entity, ...Object.fromEntries(Object.entries(changes)) };
}

export function addPhase(data: ProjectData, id: string, name: string): ProjectData {
  return { ...data, phases: [...data.phases, { id, name, order: data.phases.length, description: '' }] };
}

export function updatePhase(data: ProjectData, phaseId: string, name: string): ProjectData {
  return { ...data, phases: data.phases.map((phase) => (phase.id === phaseId ? { ...phase, name } : phase)) };
}

/** Removes the phase and every item of it; items of other phases keep their places. */
export function deletePhase(data: ProjectData, phaseId: string): ProjectData {
  return {
    ...data,
    phases: data.phases.filter((phase) => phase.id !== phaseId),
    items: data.items.filter((item) => item.phase !== phaseId),
  };
}

export function reorderPhases(data: ProjectData, phaseIds: readonly string[]): ProjectData {
  const byId = new Map(data.phases.map((phase) => [phase.id, phase]));
  const phases = phaseIds.flatMap((id) => {
    const phase = byId.get(id);
    return phase ? [phase] : [];
  });
  return { ...data, phases: phases.map((phase, order) => ({ ...phase, order })) };
}

export function addItem(data: ProjectData, fields: NewItem, clock: Clock): ProjectData {
  const now = clock.now();
  const item = { ...fields, id: clock.newId(), createdAt: now, updatedAt: now } as Item;
  return { ...data, items: [...data.items, item] };
}

/** Sets the status; "done" also finishes the item's subtasks with the same time stamp. */
export function setItemStatus(data: ProjectData, itemId: string, status: string, clock: Clock): ProjectData {
  if (!data.items.some((item) => item.id === itemId)) return data;
  const updatedAt = clock.now();
  return {
    ...data,
    items: data.items.map((item) => {
      if (item.id === itemId || (status === 'done' && item.parentId === itemId)) {
        return { ...item, status: item.id === itemId ? status : 'done', updatedAt };
      }
      return item;
    }),
  };
}

/** Advances the status open → in_progress → done → open; any other status moves to open. */
export function toggleItem(data: ProjectData, itemId: string, clock: Clock): ProjectData {
  const item = data.items.find((candidate) => candidate.id === itemId);
  if (!item) return data;
  return setItemStatus(data, itemId, STATUS_CYCLE[effectiveStatus(item)] ?? 'open', clock);
}

export function updateItem(data: ProjectData, itemId: string, changes: Partial<Item>, clock: Clock): ProjectData {
  const updatedAt = clock.now();
  return {
    ...data,
    items: data.items.map((item) => (item.id === itemId ? { ...withKeys(item, changes), updatedAt } : item)),
  };
}

/** Removes the item and its direct subtasks, in any phase. */
export function deleteItem(data: ProjectData, itemId: string): ProjectData {
  return { ...data, items: data.items.filter((item) => item.id !== itemId && item.parentId !== itemId) };
}

/** Puts the listed items, in the given order, into the array slots they occupy together. */
export function reorderItems(data: ProjectData, itemIds: readonly string[]): ProjectData {
  const byId = new Map(data.items.map((item) => [item.id, item]));
  const ordered = itemIds.flatMap((id) => {
    const item = byId.get(id);
    return item ? [item] : [];
  });
  const listed = new Set(itemIds);
  let next = 0;
  return {
    ...data,
    items: data.items.map((item) => (listed.has(item.id) && next < ordered.length ? ordered[next++] : item)),
  };
}

export function linkItemToNote(data: ProjectData, itemId: string, noteId: string, clock: Clock): ProjectData {
  const item = data.items.find((candidate) => candidate.id === itemId);
  if (!item || item.linkedNoteIds?.includes(noteId)) return data;
  return updateItem(data, itemId, { linkedNoteIds: [...(item.linkedNoteIds ?? []), noteId] }, clock);
}

export function unlinkItemFromNote(data: ProjectData, itemId: string, noteId: string, clock: Clock): ProjectData {
  const item = data.items.find((candidate) => candidate.id === itemId);
  if (!item) return data;
  return updateItem(data, itemId, { linkedNoteIds: (item.linkedNoteIds ?? []).filter((id) => id !== noteId) }, clock);
}

export interface NewNote {
  title: string;
  content: string;
  tags: string[];
  category?: string;
}

export function addNote(data: ProjectData, fields: NewNote, clock: Clock): { data: ProjectData; note: Note } {
  const now = clock.now();
  const category = fields.category ?? 'notes';
  const note: Note = {
    id: clock.newId(),
    title: fields.title,
    content: fields.content || starterText(category),
    tags: fields.tags,
    category,
    createdAt: now,
    updatedAt: now,
  };
  return { data: { ...data, notes: [...data.notes, note] }, note };
}

export function updateNote(data: ProjectData, noteId: string, changes: Partial<Note>, clock: Clock): ProjectData {
  const updatedAt = clock.now();
  return {
    ...data,
    notes: data.notes.map((note) => (note.id === noteId ? { ...withKeys(note, changes), updatedAt } : note)),
  };
}

export function deleteNote(data: ProjectData, noteId: string): ProjectData {
  return { ...data, notes: data.notes.filter((note) => note.id !== noteId) };
}

/** Sets a file's colour; none or "" removes it. */
export function updateAssetColor(data: ProjectData, fileName: string, color: string | null | undefined): ProjectData {
  const colors = Object.fromEntries(Object.entries(data.assetColors ?? {}).filter(([name]) => name !== fileName));
  if (color) Object.defineProperty(colors, fileName, { value: color, enumerable: true, writable: true, configurable: true });
  return { ...data, assetColors: colors };
}

export function toggleAssetFavorite(data: ProjectData, fileName: string): ProjectData {
  const favorites = data.assetFavorites ?? {};
  const kept = Object.fromEntries(Object.entries(favorites).filter(([name]) => name !== fileName));
  if (!Object.hasOwn(favorites, fileName)) {
    Object.defineProperty(kept, fileName, { value: true, enumerable: true, writable: true, configurable: true });
  }
  return { ...data, assetFavorites: kept };
}

export function updateChatMessages(data: ProjectData, messages: ChatMessage[]): ProjectData {
  return { ...data, chatMessages: messages };
}
