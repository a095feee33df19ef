// Three-way merges of what this window holds ("mine") with what is on disk ("theirs"), against the
// version both started from ("base"). Nothing that either side added or changed is dropped: a
// value changed on one side is taken from that side; a value changed on both sides is taken from
// the side whose entity has the newer `updatedAt`, except texts (a document's content, a
// description), whose lines are merged when the two sides changed different lines; a document whose
// text lost is kept as a copy; an entity deleted on one side stays deleted only if the other side
// left it unchanged.
import { linesApart, mergeText } from '../shell/storedText';
import type { Clock } from './ids';
import type { Note, ProjectData, ProjectEntry } from './types';

type Entity = Record<string, unknown>;

/** Structural equality of JSON values; object key order does not matter. */
export function jsonEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((value, i) => jsonEqual(value, other[i]));
  }
  const left = Object.entries(a).filter(([, value]) => value !== undefined);
  const right = b as Record<string, unknown>;
  const rightCount = Object.values(right).filter((value) => value !== undefined).length;
  return left.length === rightCount && left.every(([key, value]) => Object.hasOwn(right, key) && jsonEqual(value, right[key]));
}

/** Three-way choice for one value; `conflict` decides when both sides changed it differently. */
function pick<T>(base: T, mine: T, theirs: T, conflict: () => T): T {
  if (jsonEqual(mine, theirs)) return mine;
  if (jsonEqual(mine, base)) return theirs;
  if (jsonEqual(theirs, base)) return mine;
  return conflict();
}

type Side = 'mine' | 'theirs';

const stamp = (entity: Entity | undefined) => (typeof entity?.updatedAt === 'string' ? entity.updatedAt : '');

/** The side whose entity was changed last; this window's on a tie. */
function newerSide(mine: Entity, theirs: Entity): Side {
  return stamp(theirs) > stamp(mine) ? 'theirs' : 'mine';
}

interface FieldConflict {
  key: string;
  winner: Side;
}

/** Texts whose lines both sides may change at once: different lines changed are both kept. */
const LINE_MERGED = new Set(['content', 'description']);

/** Merges one entity key by key; reports the keys both sides changed differently. */
function mergeEntity(base: Entity | undefined, mine: Entity, theirs: Entity, conflicts: FieldConflict[]): Entity {
  const keys = [...new Set([...Object.keys(mine), ...Object.keys(theirs)])];
  const entries: [string, unknown][] = [];
  for (const key of keys) {
    const value = pick(base?.[key], mine[key], theirs[key], () => {
      const [b, m, t] = [base?.[key], mine[key], theirs[key]];
      if (LINE_MERGED.has(key) && typeof b === 'string' && typeof m === 'string' && typeof t === 'string') {
        const merged = mergeText(b, m, t);
        if (!merged.conflicted) return merged.text;
      }
      const winner = newerSide(mine, theirs);
      conflicts.push({ key, winner });
      return winner === 'mine' ? mine[key] : theirs[key];
    });
    if (value !== undefined) entries.push([key, value]);
  }
  return Object.fromEntries(entries);
}

/**
 * Keys that identify entities across the three versions: the id, with a count for repeated ids,
 * or the content for an entity without an id (written by hand), so that it is never lost.
 */
function keyed(list: readonly Entity[]): Map<string, Entity> {
  const seen = new Map<string, number>();
  const map = new Map<string, Entity>();
  for (const entity of list) {
    const base = typeof entity.id === 'string' ? `id:${entity.id}` : `content:${JSON.stringify(entity)}`;
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    map.set(count === 0 ? base : `${base}#${count}`, entity);
  }
  return map;
}

/**
 * The order of the merged list. The side that reordered the entities both sides share sets the
 * order (this window's when neither or both did); an entity only the other side holds goes before
 * the entity it precedes there, or to the end when nothing follows it (as appended entities do).
 */
function mergeOrder(base: string[], mine: string[], theirs: string[], kept: Set<string>): string[] {
  const common = (list: string[], other: string[]) => list.filter((key) => other.includes(key));
  const mineReordered = !jsonEqual(common(mine, base), common(base, mine));
  const theirsReordered = !jsonEqual(common(theirs, base), common(base, theirs));
  const [primary, secondary] = theirsReordered && !mineReordered ? [theirs, mine] : [mine, theirs];
  const result = primary.filter((key) => kept.has(key));
  const placed = new Set(result);
  for (let i = secondary.length - 1; i >= 0; i--) {
    const key = secondary[i];
    if (!kept.has(key) || placed.has(key)) continue;
    let at = result.length;
    for (let j = i + 1; j < secondary.length; j++) {
      const next = result.indexOf(secondary[j]);
      if (next >= 0) {
        at = next;
        break;
      }
    }
    result.splice(at, 0, key);
    placed.add(key);
  }
  return result;
}

type ConflictCopy = (loser: Entity, anchor: string) => void;

function mergeList<T>(base: readonly T[], mine: readonly T[], theirs: readonly T[], onContent?: ConflictCopy): T[] {
  const [b, m, t] = [keyed(base as Entity[]), keyed(mine as Entity[]), keyed(theirs as Entity[])];
  const merged = new Map<string, Entity>();
  for (const key of new Set([...m.keys(), ...t.keys()])) {
    const [inBase, inMine, inTheirs] = [b.get(key), m.get(key), t.get(key)];
    if (inMine && inTheirs) {
      const conflicts: FieldConflict[] = [];
      merged.set(key, mergeEntity(inBase, inMine, inTheirs, conflicts));
      const content = conflicts.find((conflict) => conflict.key === 'content');
      if (content && onContent) onContent(content.winner === 'mine' ? inTheirs : inMine, key);
    } else if (inMine) {
      // Deleted on disk: gone unless this window changed it since.
      if (!inBase || !jsonEqual(inMine, inBase)) merged.set(key, inMine);
    } else if (inTheirs) {
      if (!inBase || !jsonEqual(inTheirs, inBase)) merged.set(key, inTheirs);
    }
  }
  const order = mergeOrder([...b.keys()], [...m.keys()], [...t.keys()], new Set(merged.keys()));
  return order.map((key) => merged.get(key)!) as T[];
}

/** Merges two maps of file name to value key by key; this window wins a conflict. */
function mergeRecord<V>(base?: Record<string, V>, mine?: Record<string, V>, theirs?: Record<string, V>) {
  return pick(base, mine, theirs, () => {
    const [b, m, t] = [base ?? {}, mine ?? {}, theirs ?? {}];
    const entries: [string, V][] = [];
    for (const key of new Set([...Object.keys(m), ...Object.keys(t)])) {
      const value = pick(b[key], m[key], t[key], () => m[key]);
      if (value !== undefined) entries.push([key, value]);
    }
    return Object.fromEntries(entries) as Record<string, V>;
  });
}

export const CONFLICT_COPY_SUFFIX = ' (conflict copy)';

/** Merges the project data; documents whose text lost a conflict come back as conflict copies. */
export function mergeProjectData(base: ProjectData, mine: ProjectData, theirs: ProjectData, clock: Clock): ProjectData {
  const copies: { note: Note; anchor: string }[] = [];
  const notes = mergeList(base.notes, mine.notes, theirs.notes, (loser, anchor) => {
    const now = clock.now();
    const note: Note = {
      id: clock.newId(),
      title: `${typeof loser.title === 'string' ? loser.title : ''}${CONFLICT_COPY_SUFFIX}`,
      content: loser.content as string,
      tags: Array.isArray(loser.tags) ? [...(loser.tags as string[])] : [],
      category: typeof loser.category === 'string' && loser.category ? loser.category : 'notes',
      createdAt: now,
      updatedAt: now,
    };
    copies.push({ note, anchor });
  });
  // Each copy follows the document it was split from.
  for (const { note, anchor } of copies) {
    const id = anchor.startsWith('id:') ? anchor.slice(3).replace(/#\d+$/, '') : undefined;
    const at = notes.findIndex((candidate) => candidate.id === id);
    notes.splice(at >= 0 ? at + 1 : notes.length, 0, note);
  }

  const result: ProjectData = {
    phases: mergeList(base.phases, mine.phases, theirs.phases),
    items: mergeList(base.items, mine.items, theirs.items),
    notes,
  };
  const workspaces = pick(base.workspaces, mine.workspaces, theirs.workspaces, () => mine.workspaces);
  if (workspaces !== undefined) result.workspaces = workspaces;
  const chat = pick(base.chatMessages, mine.chatMessages, theirs.chatMessages, () =>
    mergeList(base.chatMessages ?? [], mine.chatMessages ?? [], theirs.chatMessages ?? []),
  );
  if (chat !== undefined) result.chatMessages = chat;
  const colors = mergeRecord(base.assetColors, mine.assetColors, theirs.assetColors);
  if (colors !== undefined) result.assetColors = colors;
  const favorites = mergeRecord(base.assetFavorites, mine.assetFavorites, theirs.assetFavorites);
  if (favorites !== undefined) result.assetFavorites = favorites;
  return result;
}

const LIST_KEYS = ['phases', 'items', 'notes', 'chatMessages'] as const;
const VALUE_KEYS = ['workspaces', 'assetColors', 'assetFavorites'] as const;

/**
 * Whether an entity of `theirs` holds something that the change from `before` to `after` brought: the
 * entity as it is after, one of the values the change set, or a text nearer to its new lines than to
 * its old ones (the program went on editing a text it read after the change).
 */
function entityShowsChange(before: Entity | undefined, after: Entity | undefined, theirs: Entity | undefined): boolean {
  if (jsonEqual(before, after)) return false;
  if (jsonEqual(theirs, after)) return true;
  if (!before || !after || !theirs) return false;
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    const [b, a, t] = [before[key], after[key], theirs[key]];
    if (jsonEqual(b, a)) continue;
    if (jsonEqual(t, a)) return true;
    if (
      LINE_MERGED.has(key) &&
      typeof b === 'string' &&
      typeof a === 'string' &&
      typeof t === 'string' &&
      linesApart(a, t) < linesApart(b, t)
    )
      return true;
  }
  return false;
}

/** Whether `theirs` holds anything that the change from `before` to `after` brought. */
function showsChange(before: ProjectData, after: ProjectData, theirs: ProjectData): boolean {
  for (const list of LIST_KEYS) {
    const [b, a, t] = [before, after, theirs].map((data) => keyed((data[list] ?? []) as Entity[]));
    for (const key of new Set([...b.keys(), ...a.keys()])) {
      if (entityShowsChange(b.get(key), a.get(key), t.get(key))) return true;
    }
  }
  return VALUE_KEYS.some((key) => !jsonEqual(before[key], after[key]) && jsonEqual(theirs[key], after[key]));
}

/**
 * The base for merging a file another program wrote. `versions` are what the file held, oldest
 * first: the first as this window last took it in, each later one this window's own save over the
 * one before. A program that reads the file, changes it and writes it back may have read it before
 * the latest saves landed; a file that shows nothing of what a save changed was written from a read
 * before that save, so the version before it is the base: merged against the latest version
 * instead, what the save added would look deleted by that program. A program that did see a save
 * and removed all of it is not told apart from one that did not: what the save added then stays.
 */
export function baseOfOutsideWrite(versions: readonly ProjectData[], theirs: ProjectData): ProjectData {
  let newest = versions.length - 1;
  while (newest > 0 && !showsChange(versions[newest - 1], versions[newest], theirs)) newest--;
  return versions[newest];
}

/** The five stored keys of a list entry, absent ones left out. */
export function entryOf(project: ProjectEntry): ProjectEntry {
  const entry: ProjectEntry = { id: project.id, name: project.name, path: project.path };
  if (project.favorite !== undefined) entry.favorite = project.favorite;
  if (project.lastOpenedAt !== undefined) entry.lastOpenedAt = project.lastOpenedAt;
  return entry;
}

/**
 * Merges the project list by id. Entries another window added or changed are kept, entries this
 * window removed are removed; `keep` names entries that stay even when another window removed them
 * (the active project). Of two entries with the same path, this window's stays.
 */
export function mergeProjectList(
  base: readonly ProjectEntry[],
  mine: readonly ProjectEntry[],
  theirs: readonly ProjectEntry[],
  keep?: string,
): ProjectEntry[] {
  const [b, m, t] = [base, mine, theirs].map((list) => new Map(list.map((entry) => [entry.id, entryOf(entry)])));
  const merged: ProjectEntry[] = [];
  for (const entry of mine) {
    const mineEntry = m.get(entry.id)!;
    const [baseEntry, theirsEntry] = [b.get(entry.id), t.get(entry.id)];
    if (!theirsEntry) {
      if (!baseEntry || entry.id === keep || !jsonEqual(mineEntry, baseEntry)) merged.push(mineEntry);
      continue;
    }
    const field = <K extends keyof ProjectEntry>(key: K, conflict: () => ProjectEntry[K]): ProjectEntry[K] =>
      pick<ProjectEntry[K]>(baseEntry?.[key] as ProjectEntry[K], mineEntry[key], theirsEntry[key], conflict);
    const next: ProjectEntry = {
      id: entry.id,
      name: field('name', () => mineEntry.name),
      path: field('path', () => mineEntry.path),
    };
    const favorite = field('favorite', () => mineEntry.favorite);
    if (favorite !== undefined) next.favorite = favorite;
    const opened = field('lastOpenedAt', () =>
      (mineEntry.lastOpenedAt ?? '') >= (theirsEntry.lastOpenedAt ?? '') ? mineEntry.lastOpenedAt : theirsEntry.lastOpenedAt,
    );
    if (opened !== undefined) next.lastOpenedAt = opened;
    merged.push(next);
  }
  const paths = new Set(merged.map((entry) => entry.path));
  for (const entry of theirs) {
    const theirsEntry = t.get(entry.id)!;
    if (m.has(entry.id) || paths.has(theirsEntry.path)) continue;
    const baseEntry = b.get(entry.id);
    // Removed here: gone unless the other window changed it since.
    if (baseEntry && jsonEqual(theirsEntry, baseEntry)) continue;
    merged.push(theirsEntry);
    paths.add(theirsEntry.path);
  }
  return merged;
}
