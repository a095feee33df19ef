import { describe, expect, it } from 'vitest';
import type { Item, Phase } from '../../project/types';
import { boardPhases, moved, phaseProgress, phaseSuggestions, searchQuery, sortRows, topLevelRows } from './boardLogic';

const phase = (id: string, order: number, name = id): Phase => ({ id, name, order, description: '' });
const item = (id: string, fields: Partial<Item> = {}): Item => ({
  title: id,
  description: '',
  type: 'task',
  priority: 'medium',
  tags: [],
  phase: 'p1',
  status: 'open',
  id,
  createdAt: '',
  updatedAt: '',
  ...fields,
});
const ids = (list: readonly { id: string }[]) => list.map((entry) => entry.id);

describe('search', () => {
  it('takes the own text before the find bar text, trimmed and lower-cased', () => {
    expect(searchQuery('', '  Login ')).toBe('login');
    expect(searchQuery('Cart', 'login')).toBe('cart');
    expect(searchQuery('', undefined)).toBe('');
  });

  const phases = [phase('p1', 0), phase('p2', 1), phase('p3', 2)];
  const items = [
    item('a', { title: 'Login form' }),
    item('b', { title: 'Cart', description: 'Shows the LOGIN state' }),
    item('c', { title: 'Profile' }),
    item('c1', { title: 'Avatar upload for login', parentId: 'c' }),
    item('d', { title: 'Deploy', phase: 'p2' }),
    item('e', { title: 'Hidden', phase: 'p3' }),
    item('e1', { title: 'login redirect', phase: 'p3', parentId: 'e' }),
  ];

  it('shows only phases with a match, expanded, with matching rows and rows opened by a matching subtask', () => {
    const view = boardPhases(phases, items, 'login', 'manual', new Set());
    expect(view.map((entry) => [entry.phase.id, ids(entry.rows), [...entry.openedBySearch], entry.expanded])).toEqual([
      ['p1', ['a', 'b', 'c'], ['c'], true],
      // A row shows when only its subtask matches, so that the match can be seen.
      ['p3', ['e'], ['e'], true],
    ]);
  });

  it('without a query shows every phase with all its rows and its stored expansion', () => {
    const view = boardPhases(phases, items, '', 'manual', new Set(['p2']));
    expect(view.map((entry) => [ids(entry.rows), entry.expanded])).toEqual([
      [['a', 'b', 'c'], false],
      [['d'], true],
      [['e'], false],
    ]);
  });
});

describe('top-level rows', () => {
  it('are the items without a parent in the same phase', () => {
    const items = [
      item('a'),
      item('a1', { parentId: 'a' }),
      item('x1', { parentId: 'x', phase: 'p1' }),
      item('x', { phase: 'p2' }),
      item('gone', { parentId: 'deleted' }),
    ];
    expect(ids(topLevelRows(items, 'p1'))).toEqual(['a', 'x1', 'gone']);
    expect(ids(topLevelRows(items, 'p2'))).toEqual(['x']);
  });

  it('phases sort by order, ties keeping their array order', () => {
    const view = boardPhases([phase('b', 1), phase('a', 0), phase('c', 1)], [], '', 'manual', new Set());
    expect(view.map((entry) => entry.phase.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('sorting', () => {
  const rows = [
    item('1', { title: 'beta', status: 'done', priority: 'low' }),
    item('2', { title: 'Alpha', status: 'open', priority: 'critical' }),
    item('3', { title: 'gamma', status: 'in_progress', priority: 'low' }),
    item('4', { title: 'Alpha', status: 'blocked', priority: 'medium' }),
    item('5', { title: 'delta', status: 'open', priority: 'critical' }),
    item('6', { title: 'eps', status: 'done', priority: 'urgent' }),
  ];
  it.each([
    ['manual', ['1', '2', '3', '4', '5', '6']],
    ['name', ['2', '4', '1', '5', '6', '3']],
    // An unknown status ranks with "open"; equal ranks keep the manual order.
    ['status', ['2', '4', '5', '3', '1', '6']],
    ['priority', ['2', '5', '4', '1', '3', '6']],
  ] as const)('%s', (mode, expected) => {
    expect(ids(sortRows(rows, mode))).toEqual(expected);
    expect(ids(rows)).toEqual(['1', '2', '3', '4', '5', '6']);
  });
});

describe('reordering', () => {
  it('moves the dragged id to the place of the target', () => {
    expect(moved(['a', 'b', 'c', 'd'], 'a', 'c')).toEqual(['b', 'c', 'a', 'd']);
    expect(moved(['a', 'b', 'c', 'd'], 'd', 'b')).toEqual(['a', 'd', 'b', 'c']);
    expect(moved(['a', 'b'], 'a', 'a')).toBeNull();
    expect(moved(['a', 'b'], 'a', null)).toBeNull();
    expect(moved(['a', 'b'], 'a', 'elsewhere')).toBeNull();
  });

  it('moves among all top-level rows of the phase while a search hides some', () => {
    const items = [item('a', { title: 'x login' }), item('b'), item('c', { title: 'login y' }), item('d')];
    const [shown] = boardPhases([phase('p1', 0)], items, 'login', 'manual', new Set());
    expect(ids(shown.rows)).toEqual(['a', 'c']);
    // Dropping c on a: the hidden rows keep their places relative to the others.
    expect(moved(ids(topLevelRows(items, 'p1')), 'c', 'a')).toEqual(['c', 'a', 'b', 'd']);
  });
});

describe('phase progress', () => {
  it('counts subtasks of the phase and is 0 % for an empty phase', () => {
    const items = [item('a', { status: 'done' }), item('a1', { parentId: 'a' }), item('z', { phase: 'p2', status: 'done' })];
    expect(phaseProgress(items, 'p1')).toEqual({ done: 1, total: 2, percent: 50 });
    expect(phaseProgress(items, 'p3')).toEqual({ done: 0, total: 0, percent: 0 });
  });
});

describe('phase name suggestions', () => {
  const all = [
    'MVP',
    'Planning',
    'Setup',
    'Development',
    'Testing',
    'Launch',
    'Maintenance',
    'Frontend',
    'Backend',
    'Integration',
    'Documentation',
    'Design',
    'Deployment',
  ];
  it.each([
    ['no phases', [], [...all, 'Phase 1']],
    ['used names are left out', ['MVP', 'Testing'], [...all.filter((n) => n !== 'MVP' && n !== 'Testing'), 'Phase 1']],
    ['one more than the largest number', ['Phase 2', 'Phase 10', 'Phase 3'], [...all, 'Phase 11']],
    ['0 and near misses do not count', ['Phase 0', 'phase 5', 'Phase 7b', 'Phase  8', 'Phase -2', 'My Phase 9'], [...all, 'Phase 1']],
    ['leading zeros count by value', ['Phase 007'], [...all, 'Phase 8']],
  ])('%s', (_, names, expected) => {
    expect(phaseSuggestions(names.map((name, index) => phase(`p${index}`, index, name)))).toEqual(expected);
  });
});
