import { describe, expect, it } from 'vitest';
import type { Clock } from './ids';
import { baseOfOutsideWrite, mergeProjectData, mergeProjectList } from './merge';
import { parseProjectDocument, serializeProjectData } from './projectDocument';
import type { Item, Note, ProjectData, ProjectEntry } from './types';

const clock: Clock = { newId: () => 'copy1', now: () => '2025-06-01T00:00:00.000Z' };

const T0 = '2025-01-01T00:00:00.000Z';
const T1 = '2025-01-01T00:00:01.000Z';
const T2 = '2025-01-01T00:00:02.000Z';

const item = (id: string, extra: Partial<Item> = {}): Item => ({
  title: id,
  description: '',
  type: 'task',
  priority: 'medium',
  tags: [],
  phase: 'p1',
  status: 'open',
  id,
  createdAt: T0,
  updatedAt: T0,
  ...extra,
});
const note = (id: string, extra: Partial<Note> = {}): Note => ({
  id,
  title: id,
  content: '',
  tags: [],
  category: 'notes',
  createdAt: T0,
  updatedAt: T0,
  ...extra,
});
const doc = (items: Item[], notes: Note[] = [], extra: Partial<ProjectData> = {}): ProjectData => ({
  phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
  items,
  notes,
  chatMessages: [],
  ...extra,
});
const edit = (d: ProjectData, id: string, changes: Partial<Item>): ProjectData => ({
  ...d,
  items: d.items.map((i) => (i.id === id ? { ...i, ...changes } : i)),
});

describe('merging project data', () => {
  const base = doc([item('a'), item('b'), item('c')]);

  it('keeps an agent’s completed flag on one item and the user’s edit of another', () => {
    const mine = edit(base, 'b', { title: 'renamed', updatedAt: T1 });
    const theirs = edit(base, 'a', { completed: true, updatedAt: T2 });
    const merged = mergeProjectData(base, mine, theirs, clock);
    expect(merged.items).toEqual([
      { ...item('a'), completed: true, updatedAt: T2 },
      { ...item('b'), title: 'renamed', updatedAt: T1 },
      item('c'),
    ]);
  });

  it.each([
    ['mine is newer', T2, T1, 'mine'],
    ['theirs is newer', T1, T2, 'theirs'],
    ['a tie goes to this window', T1, T1, 'mine'],
  ])('a field changed on both sides: %s', (_case, mineStamp, theirsStamp, winner) => {
    const mine = edit(base, 'a', { title: 'mine', priority: 'high', updatedAt: mineStamp });
    const theirs = edit(base, 'a', { title: 'theirs', description: 'theirs only', updatedAt: theirsStamp });
    const merged = mergeProjectData(base, mine, theirs, clock).items[0];
    // Fields changed on one side only come from that side whatever the time stamps.
    expect(merged).toMatchObject({ title: winner, priority: 'high', description: 'theirs only' });
    expect(merged.updatedAt).toBe(mineStamp > theirsStamp ? mineStamp : theirsStamp);
  });

  it('keeps the losing text of a document as a conflict copy after it', () => {
    const notes = [note('n1', { title: 'Plan', content: 'old', category: 'architecture', tags: ['x'] }), note('n2')];
    const start = doc([], notes);
    const mine = { ...start, notes: [{ ...notes[0], content: 'my text', updatedAt: T1 }, notes[1]] };
    const theirs = { ...start, notes: [{ ...notes[0], content: 'agent text', updatedAt: T2 }, notes[1]] };
    const merged = mergeProjectData(start, mine, theirs, clock);
    expect(merged.notes.map((n) => [n.id, n.title, n.content, n.category])).toEqual([
      ['n1', 'Plan', 'agent text', 'architecture'],
      ['copy1', 'Plan (conflict copy)', 'my text', 'architecture'],
      ['n2', 'n2', '', 'notes'],
    ]);
    // The same text on both sides is no conflict.
    const same = { ...start, notes: [{ ...notes[0], content: 'agent text', updatedAt: T1 }, notes[1]] };
    expect(mergeProjectData(start, same, theirs, clock).notes).toHaveLength(2);
  });

  it('merges the lines of a text both sides changed in different places, without a conflict copy', () => {
    const notes = [note('n1', { title: 'Plan', content: 'intro\n\nsteps\n\nend' })];
    const start = doc([item('a', { description: 'one\ntwo\nthree' })], notes);
    const mine = {
      ...start,
      items: [{ ...start.items[0], description: 'one typed\ntwo\nthree', updatedAt: T2 }],
      notes: [{ ...notes[0], content: 'intro typed\n\nsteps\n\nend', updatedAt: T2 }],
    };
    const theirs = {
      ...start,
      items: [{ ...start.items[0], description: 'one\ntwo\nthree agent', updatedAt: T1 }],
      notes: [{ ...notes[0], content: 'intro\n\nsteps\n\nend\nby the agent', updatedAt: T1 }],
    };
    const merged = mergeProjectData(start, mine, theirs, clock);
    expect(merged.notes.map((n) => n.content)).toEqual(['intro typed\n\nsteps\n\nend\nby the agent']);
    expect(merged.items[0].description).toBe('one typed\ntwo\nthree agent');
  });

  it('keeps additions of both sides, in place, and deletes only what the other side left unchanged', () => {
    const mine = { ...base, items: [item('a'), item('b', { title: 'changed here', updatedAt: T1 }), item('mine-new')] };
    // Theirs deleted b (changed here, so it stays) and c (unchanged here, so it goes), inserted one
    // before a and appended one.
    const theirs = { ...base, items: [item('inserted'), item('a'), item('appended')] };
    const merged = mergeProjectData(base, mine, theirs, clock);
    expect(merged.items.map((i) => i.id)).toEqual(['inserted', 'a', 'b', 'mine-new', 'appended']);
    expect(merged.items[2].title).toBe('changed here');

    const deletedHere = { ...base, items: [item('b'), item('c')] };
    const changedThere = edit(base, 'a', { title: 'agent', updatedAt: T2 });
    expect(mergeProjectData(base, deletedHere, changedThere, clock).items.map((i) => i.title)).toEqual(['agent', 'b', 'c']);
  });

  it('takes the other side’s order when only it reordered, this window’s otherwise', () => {
    const theirs = { ...base, items: [item('c'), item('a'), item('b')] };
    const mineAdded = { ...base, items: [...base.items, item('d')] };
    expect(mergeProjectData(base, mineAdded, theirs, clock).items.map((i) => i.id)).toEqual(['c', 'a', 'b', 'd']);
    const mineReordered = { ...base, items: [item('b'), item('a'), item('c')] };
    expect(mergeProjectData(base, mineReordered, theirs, clock).items.map((i) => i.id)).toEqual(['b', 'a', 'c']);
  });

  it('keeps entities without an id and merges chat and file marks', () => {
    const anonymous = { title: 'written by hand', phase: 'p1' } as unknown as Item;
    const start = doc([], [], {
      chatMessages: [{ id: 'm1', role: 'user', content: 'hi', timestamp: T0 }],
      assetColors: { 'a.png': '#111111' },
    });
    const mine: ProjectData = {
      ...start,
      chatMessages: [...start.chatMessages!, { id: 'm2', role: 'assistant', content: 'hello', timestamp: T1 }],
      assetColors: { 'a.png': '#111111', 'b.png': '#222222' },
    };
    const theirs: ProjectData = {
      ...start,
      items: [anonymous],
      chatMessages: [...start.chatMessages!, { id: 'm3', role: 'user', content: 'other window', timestamp: T1 }],
      assetColors: {},
      assetFavorites: { 'c.pdf': true },
    };
    const merged = mergeProjectData(start, mine, theirs, clock);
    expect(merged.items).toEqual([anonymous]);
    expect(merged.chatMessages!.map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
    expect(merged.assetColors).toEqual({ 'b.png': '#222222' });
    expect(merged.assetFavorites).toEqual({ 'c.pdf': true });
  });

  it('round-trips through the file format: keys in order, two spaces, no final line feed', () => {
    const text = serializeProjectData({ assetFavorites: { x: true }, notes: [], items: [], phases: [], chatMessages: [] });
    expect(text).toBe(
      '{\n  "phases": [],\n  "items": [],\n  "notes": [],\n  "chatMessages": [],\n  "assetFavorites": {\n    "x": true\n  }\n}',
    );
  });
});

describe('the base of a file another program wrote', () => {
  // What the file held when this window last took it in, then two saves of this window over it.
  const taken = doc([item('a'), item('b')]);
  const added = doc([item('a'), item('b'), item('x')]);
  const described = edit(added, 'b', { description: 'typed', updatedAt: T1 });
  const versions = [taken, added, described];
  const ticked = (d: ProjectData) => edit(d, 'a', { status: 'done', completed: true, updatedAt: T2 });

  it.each([
    ['read after both saves', ticked(described), described],
    ['read between the saves', ticked(added), added],
    ['read before both saves', ticked(taken), taken],
    // A value the save set, kept beside other changes of the same entity, shows the save.
    ['read after both saves, then b changed again', edit(ticked(described), 'b', { title: 'B' }), described],
    ['read after both saves, then the text typed on', edit(ticked(described), 'b', { description: 'typed\nand more' }), described],
    ['read between the saves, then x removed', { ...ticked(added), items: ticked(added).items.slice(0, 2) }, taken],
    ['read after both saves, no change of its own', described, described],
  ])('is the version it was written from: %s', (_case, theirs, expected) => {
    expect(baseOfOutsideWrite(versions, theirs)).toBe(expected);
  });

  it('keeps the saves’ additions and edits under a write from before them, and the write’s own changes', () => {
    const theirs = { ...ticked(taken), notes: [note('agent-note')] };
    const merged = mergeProjectData(baseOfOutsideWrite(versions, theirs), described, theirs, clock);
    expect(merged.items.map((i) => [i.id, i.status, i.description])).toEqual([
      ['a', 'done', ''],
      ['b', 'open', 'typed'],
      ['x', 'open', ''],
    ]);
    expect(merged.notes.map((n) => n.id)).toEqual(['agent-note']);
  });
});

describe('merging the project list', () => {
  const entry = (id: string, extra: Partial<ProjectEntry> = {}): ProjectEntry => ({ id, name: id, path: `/p/${id}`, ...extra });

  it('keeps what another window added or changed and removes what this window removed', () => {
    const base = [entry('a'), entry('b'), entry('c')];
    const mine = [entry('a', { favorite: true }), entry('c'), entry('mine')];
    const theirs = [entry('a', { lastOpenedAt: T2 }), entry('b'), entry('c', { name: 'renamed there' }), entry('theirs')];
    expect(mergeProjectList(base, mine, theirs)).toEqual([
      entry('a', { favorite: true, lastOpenedAt: T2 }),
      entry('c', { name: 'renamed there' }),
      entry('mine'),
      entry('theirs'),
    ]);
  });

  it('drops what another window removed unless it changed here or is active; one entry per path', () => {
    const base = [entry('a'), entry('b'), entry('c')];
    const mine = [entry('a'), entry('b', { lastOpenedAt: T1 }), entry('c'), entry('x', { path: '/same' })];
    const theirs = [entry('y', { path: '/same' })];
    expect(mergeProjectList(base, mine, theirs, 'c').map((e) => e.id)).toEqual(['b', 'c', 'x']);
  });

  it('takes the later lastOpenedAt when both windows opened a project', () => {
    const base = [entry('a', { lastOpenedAt: T0 })];
    expect(mergeProjectList(base, [entry('a', { lastOpenedAt: T2 })], [entry('a', { lastOpenedAt: T1 })])[0].lastOpenedAt).toBe(T2);
    expect(mergeProjectList(base, [entry('a', { lastOpenedAt: T1 })], [entry('a', { lastOpenedAt: T2 })])[0].lastOpenedAt).toBe(T2);
  });
});

describe('reading project.json', () => {
  const text = JSON.stringify({
    phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
    items: [
      { id: 'a', title: 'agent done', completed: true },
      { id: 'b', title: 'ticked over a stored status', status: 'open', completed: true },
      { id: 'c', title: 'empty status', status: '', completed: false },
      { id: 'd', title: 'status without completed', status: 'in_progress' },
      { id: 'e', title: 'unticked', status: 'done', completed: false },
    ],
    notes: [
      { id: 'n', title: 'x', content: '' },
      { id: 'm', category: '' },
    ],
    unknownKey: 1,
  });

  it('reads completed into the status, over a stored status that disagrees, and leaves it out', () => {
    const parsed = parseProjectDocument(text);
    if (parsed.kind !== 'data') throw new Error(parsed.kind);
    expect(parsed.data.items.map((i) => [i.title, i.status, i.completed])).toEqual([
      ['agent done', 'done', undefined],
      ['ticked over a stored status', 'done', undefined],
      ['empty status', 'open', undefined],
      ['status without completed', 'in_progress', undefined],
      ['unticked', 'open', undefined],
    ]);
    expect(parsed.data.notes.map((n) => n.category)).toEqual(['notes', 'notes']);
    expect(parsed.data.chatMessages).toEqual([]);
    expect(Object.keys(parsed.data)).toEqual(['phases', 'items', 'notes', 'chatMessages']);
  });

  it.each([
    ['null', 'none'],
    ['', 'none'],
    ['{"items": [', 'unreadable'],
    ['[1, 2]', 'unreadable'],
    ['{"items": {"a": 1}}', 'unreadable'],
    ['{"notes": ["text"]}', 'unreadable'],
    ['{"assetColors": []}', 'unreadable'],
    ['{}', 'data'],
  ])('%s is %s', (input, kind) => {
    expect(parseProjectDocument(input).kind).toBe(kind);
  });
});
