import { describe, expect, it } from 'vitest';
import * as ops from './dataOps';
import type { Clock } from './ids';
import type { Item, ProjectData } from './types';

function testClock(): Clock & { tick(): void } {
  let n = 0;
  let t = Date.parse('2025-01-01T00:00:00.000Z');
  return {
    newId: () => `id${++n}`,
    now: () => new Date(t).toISOString(),
    tick: () => (t += 1000),
  };
}

const item = (id: string, phase: string, extra: Partial<Item> = {}): Item => ({
  title: id,
  description: '',
  type: 'task',
  priority: 'medium',
  tags: [],
  phase,
  status: 'open',
  id,
  createdAt: '2024-01-01T00:00:00.000Z',
  updatedAt: '2024-01-01T00:00:00.000Z',
  ...extra,
});

const data = (items: Item[], phaseIds = ['p1', 'p2', 'p3']): ProjectData => ({
  phases: phaseIds.map((id, order) => ({ id, name: id, order, description: '' })),
  items,
  notes: [],
});

const ids = (d: ProjectData) => d.items.map((i) => i.id);
const statuses = (d: ProjectData) => Object.fromEntries(d.items.map((i) => [i.id, i.status]));

describe('status changes', () => {
  const family = data([
    item('parent', 'p1'),
    item('child1', 'p1', { parentId: 'parent' }),
    item('child2', 'p2', { parentId: 'parent', status: 'in_progress' }),
    item('other', 'p1'),
  ]);

  it.each([
    ['open → in_progress, subtasks untouched', 'open', 'in_progress', { child1: 'open', child2: 'in_progress' }],
    ['in_progress → done finishes subtasks', 'in_progress', 'done', { child1: 'done', child2: 'done' }],
    ['done → open leaves subtasks', 'done', 'open', { child1: 'open', child2: 'in_progress' }],
    ['an unknown status → open', 'blocked', 'open', { child1: 'open', child2: 'in_progress' }],
  ])('toggleItem: %s', (_name, from, to, children) => {
    const clock = testClock();
    const start = ops.updateItem(family, 'parent', { status: from }, clock);
    clock.tick();
    const next = ops.toggleItem(start, 'parent', clock);
    expect(statuses(next)).toEqual({ parent: to, ...children, other: 'open' });
  });

  it('reads the status through completed, which wins over a stored status', () => {
    const clock = testClock();
    const legacy = data([
      { ...item('a', 'p1'), status: undefined as unknown as string, completed: true },
      { ...item('b', 'p1'), status: 'open', completed: true },
    ]);
    const next = ops.toggleItem(ops.toggleItem(legacy, 'a', clock), 'b', clock);
    expect(statuses(next)).toEqual({ a: 'open', b: 'open' });
  });

  it('setItemStatus done stamps the subtasks with the same time; an unknown id changes nothing', () => {
    const clock = testClock();
    clock.tick();
    const next = ops.setItemStatus(family, 'parent', 'done', clock);
    const stamp = clock.now();
    expect(next.items.filter((i) => i.id !== 'other').map((i) => [i.status, i.updatedAt])).toEqual([
      ['done', stamp],
      ['done', stamp],
      ['done', stamp],
    ]);
    expect(next.items[3]).toBe(family.items[3]);
    expect(ops.setItemStatus(family, 'nope', 'done', clock)).toBe(family);
  });
});

describe('deleting', () => {
  it('deletePhase removes the phase and all its items; an item elsewhere whose parent went stays', () => {
    const before = data([
      item('top', 'p2'),
      item('sub', 'p2', { parentId: 'top' }),
      item('stray', 'p3', { parentId: 'top' }),
      item('keep', 'p1'),
    ]);
    const next = ops.deletePhase(before, 'p2');
    expect(next.phases.map((p) => p.id)).toEqual(['p1', 'p3']);
    expect(ids(next)).toEqual(['stray', 'keep']);
  });

  it('deleteItem removes the item and its direct subtasks in any phase, not grandchildren', () => {
    const before = data([
      item('top', 'p1'),
      item('sub', 'p2', { parentId: 'top' }),
      item('grand', 'p1', { parentId: 'sub' }),
      item('keep', 'p1'),
    ]);
    expect(ids(ops.deleteItem(before, 'top'))).toEqual(['grand', 'keep']);
  });
});

describe('order', () => {
  it('addPhase after deleting a middle phase repeats the last order', () => {
    const after = ops.addPhase(ops.deletePhase(data([]), 'p2'), 'new', 'Next');
    expect(after.phases.map((p) => [p.id, p.order, p.description])).toEqual([
      ['p1', 0, ''],
      ['p3', 2, ''],
      ['new', 2, ''],
    ]);
  });

  it('reorderPhases renumbers by position', () => {
    expect(ops.reorderPhases(data([]), ['p3', 'p1', 'p2']).phases.map((p) => [p.id, p.order])).toEqual([
      ['p3', 0],
      ['p1', 1],
      ['p2', 2],
    ]);
  });

  it('reorderItems fills exactly the slots of the listed items, dropping unknown ids', () => {
    const before = data([
      item('s1', 'p1', { parentId: 'top' }),
      item('x', 'p1'),
      item('s2', 'p1', { parentId: 'top' }),
      item('y', 'p2'),
      item('s3', 'p1', { parentId: 'top' }),
    ]);
    expect(ids(ops.reorderItems(before, ['s3', 'ghost', 's1', 's2']))).toEqual(['s3', 'x', 's1', 'y', 's2']);
  });
});

describe('items, links, notes and marks', () => {
  it('addItem keeps the caller’s key order, then id and both time stamps', () => {
    const clock = testClock();
    const fields = { title: 'T', description: '', type: 'bug', priority: 'high', tags: [], phase: 'p1', status: 'open' };
    const added = ops.addItem(data([]), fields, clock).items[0];
    expect(Object.keys(added)).toEqual([...Object.keys(fields), 'id', 'createdAt', 'updatedAt']);
    expect(added).toMatchObject({ id: 'id1', createdAt: clock.now(), updatedAt: clock.now() });
  });

  it('links each note once and unlinks with a fresh time stamp even when not linked', () => {
    const clock = testClock();
    let d = data([item('a', 'p1')]);
    d = ops.linkItemToNote(d, 'a', 'n1', clock);
    d = ops.linkItemToNote(d, 'a', 'n2', clock);
    const linked = ops.linkItemToNote(d, 'a', 'n1', clock);
    expect(linked).toBe(d);
    expect(d.items[0].linkedNoteIds).toEqual(['n1', 'n2']);
    clock.tick();
    const unlinked = ops.unlinkItemFromNote(d, 'a', 'zz', clock);
    expect(unlinked.items[0]).toMatchObject({ linkedNoteIds: ['n1', 'n2'], updatedAt: clock.now() });
  });

  it.each([
    ['architecture', '# Architecture\n'],
    ['overview', '# Project Overview\n'],
    ['notes', ''],
    ['anything', ''],
  ])('addNote with empty content in %s starts with the starter text', (category, start) => {
    const { note } = ops.addNote(data([]), { title: 'T', content: '', tags: [], category }, testClock());
    expect(note.content.startsWith(start)).toBe(true);
    if (!start) expect(note.content).toBe('');
    expect(note.category).toBe(category);
  });

  it('the architecture starter text is exact', () => {
    const { note } = ops.addNote(data([]), { title: 'A', content: '', tags: [], category: 'architecture' }, testClock());
    expect(note.content).toBe(
      '# Architecture\n\n## Overview\n\n\n## Components\n\n\n## Data Flow\n\n```\n```\n\n## Decisions\n\n| Decision | Reason |\n|---|---|\n| | |\n',
    );
    const { note: own } = ops.addNote(data([]), { title: 'A', content: 'mine', tags: ['x'] }, testClock());
    expect(own).toMatchObject({ content: 'mine', category: 'notes', tags: ['x'] });
  });

  it('asset colours and favourites: "" or none removes, toggling twice removes', () => {
    let d = ops.updateAssetColor(data([]), 'a.png', '#FF3B30');
    d = ops.updateAssetColor(d, 'b.png', '#00FF00');
    d = ops.updateAssetColor(d, 'a.png', '');
    d = ops.updateAssetColor(d, 'b.png', null);
    expect(d.assetColors).toEqual({});
    d = ops.toggleAssetFavorite(ops.toggleAssetFavorite(ops.toggleAssetFavorite(d, 'x'), 'y'), 'x');
    expect(d.assetFavorites).toEqual({ y: true });
    // A file name is only a key: "__proto__" is stored like any other.
    expect(Object.keys(ops.updateAssetColor(d, '__proto__', '#000000').assetColors!)).toEqual(['__proto__']);
  });
});
