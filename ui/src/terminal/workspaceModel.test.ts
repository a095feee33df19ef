import { describe, expect, it } from 'vitest';
import {
  focusedTerminalId,
  INITIAL_WORKSPACE,
  newTerminalId,
  nextTabName,
  positionBadges,
  reduce,
  reorderIndex,
  type Split,
  type WorkspaceAction,
  type WorkspaceState,
} from './workspaceModel';

const tabs = (...names: string[]) => names.map((name, i) => ({ id: `t${i + 1}`, name }));
const run = (state: WorkspaceState, ...actions: WorkspaceAction[]) => actions.reduce(reduce, state);
const withTabs = (count: number, active = 't1'): WorkspaceState => ({
  ...INITIAL_WORKSPACE,
  tabs: tabs(...Array.from({ length: count }, (_, i) => `Terminal ${i + 1}`)),
  activeTabId: active,
});
const split = (fields: Partial<Split> = {}): Split => ({
  direction: 'vertical',
  secondTabId: null,
  secondPaneType: 'terminal',
  ratio: 0.5,
  swapped: false,
  ...fields,
});

describe('terminal ids and tab names', () => {
  it('forms ids from the time and four base-36 digits of a random fraction', () => {
    expect(newTerminalId(1700000000123, 0.123456789)).toBe(`term_1700000000123_${(0.123456789).toString(36).slice(2, 6)}`);
    expect(newTerminalId()).toMatch(/^term_\d{13}_[0-9a-z]{1,4}$/);
  });

  it.each([
    [[], 'Terminal 1'],
    [['Terminal 1', 'Terminal 3'], 'Terminal 2'],
    [['build', 'Terminal 3'], 'Terminal 1'],
    [['Terminal 2', 'Terminal 1'], 'Terminal 3'],
    [['Terminal 01', 'terminal 1', 'Terminal 1 ', 'Terminal  1'], 'Terminal 2'],
    [['Terminal 1x', 'Terminal'], 'Terminal 1'],
  ])('with tabs %j the next tab is %s', (names, expected) => {
    expect(nextTabName(tabs(...names))).toBe(expected);
  });

  it('reuses the number of a renamed tab', () => {
    let state = run(INITIAL_WORKSPACE, { type: 'add', id: 'a' }, { type: 'add', id: 'b' }, { type: 'add', id: 'c' });
    state = run(state, { type: 'close', id: 'b' }, { type: 'rename', id: 'a', name: '  build ' }, { type: 'add', id: 'd' });
    expect(state.tabs.map((t) => t.name)).toEqual(['build', 'Terminal 3', 'Terminal 1']);
    expect(state.activeTabId).toBe('d');
    // An empty name keeps the old one.
    expect(run(state, { type: 'rename', id: 'a', name: '   ' }).tabs[0].name).toBe('build');
  });
});

describe('closing and selecting', () => {
  it.each([
    ['the active middle tab', 3, 't2', 't2', 't3'],
    ['the active last tab', 3, 't3', 't3', 't2'],
    ['the active first tab', 3, 't1', 't1', 't2'],
    ['an inactive tab', 3, 't1', 't3', 't1'],
  ])('closing %s', (_what, count, active, closed, expected) => {
    const state = run(withTabs(count, active), { type: 'close', id: closed });
    expect(state.activeTabId).toBe(expected);
    expect(state.tabs.map((t) => t.id)).not.toContain(closed);
  });

  it('removes the split with the last tab and empties a second pane whose tab closed', () => {
    const splitState = { ...withTabs(2), split: split({ secondTabId: 't2' }), focusedPane: 1 as const };
    expect(run(splitState, { type: 'close', id: 't2' }).split).toEqual(split({ secondTabId: null }));
    const last = run({ ...withTabs(1), split: split(), focusedPane: 1 }, { type: 'close', id: 't1' });
    expect(last).toEqual(INITIAL_WORKSPACE);
  });

  it('a tab handed away leaves the last tab active', () => {
    expect(run(withTabs(3, 't1'), { type: 'remove', id: 't1' }).activeTabId).toBe('t3');
  });

  it('never shows one tab in both panes', () => {
    // Closing the first pane's tab moves the next tab into the first pane; the second pane falls back to its picker.
    const state = run({ ...withTabs(2), split: split({ secondTabId: 't2' }) }, { type: 'close', id: 't1' });
    expect(state.activeTabId).toBe('t2');
    expect(state.split?.secondTabId).toBeNull();
  });

  const inSplit = (focusedPane: 0 | 1, fields: Partial<Split> = {}): WorkspaceState => ({
    ...withTabs(4),
    split: split({ secondTabId: 't2', ...fields }),
    focusedPane,
  });
  it.each<[string, WorkspaceState, string, Partial<WorkspaceState>]>([
    ['no split: the tab becomes active', withTabs(3), 't3', { activeTabId: 't3' }],
    ['the active tab focuses the first pane', inSplit(1), 't1', { focusedPane: 0, activeTabId: 't1' }],
    ['the second tab focuses the second pane', inSplit(0), 't2', { focusedPane: 1 }],
    ['another tab with the second pane focused goes there', inSplit(1), 't3', { activeTabId: 't1', split: split({ secondTabId: 't3' }) }],
    [
      'another tab with the first pane focused becomes active',
      inSplit(0),
      't3',
      { activeTabId: 't3', split: split({ secondTabId: 't2' }) },
    ],
    [
      'another tab beside a Tasks pane becomes active',
      inSplit(1, { secondPaneType: 'tasks', secondTabId: null }),
      't4',
      { activeTabId: 't4', split: split({ secondPaneType: 'tasks' }) },
    ],
  ])('select: %s', (_what, state, id, expected) => {
    expect(run(state, { type: 'select', id })).toMatchObject(expected);
  });

  it('switchToTab ignores indexes outside the list and fills the focused second pane', () => {
    const state = withTabs(3);
    for (const index of [-1, 3, 1.5, NaN]) expect(run(state, { type: 'switchTo', index })).toBe(state);
    expect(run(state, { type: 'switchTo', index: 2 }).activeTabId).toBe('t3');
    const second = run({ ...state, split: split({ secondPaneType: 'docs' }), focusedPane: 1 }, { type: 'switchTo', index: 1 });
    expect(second).toMatchObject({ activeTabId: 't1', split: { secondTabId: 't2', secondPaneType: 'docs' } });
  });

  it('names the focused terminal', () => {
    const state: WorkspaceState = { ...withTabs(3), split: split({ secondTabId: 't3' }), focusedPane: 1 };
    expect(focusedTerminalId(state)).toBe('t3');
    expect(focusedTerminalId({ ...state, focusedPane: 0 })).toBe('t1');
    expect(focusedTerminalId({ ...state, split: split({ secondPaneType: 'tasks' }) })).toBe('t1');
    expect(focusedTerminalId(INITIAL_WORKSPACE)).toBe('');
  });
});

describe('adding tabs', () => {
  it('puts a new tab into the focused terminal second pane and leaves the active tab', () => {
    const state = run({ ...withTabs(2), split: split({ secondTabId: 't2' }), focusedPane: 1 }, { type: 'add', id: 'n' });
    expect(state).toMatchObject({ activeTabId: 't1', split: { secondTabId: 'n' }, focusedPane: 1 });
    expect(state.tabs.at(-1)).toEqual({ id: 'n', name: 'Terminal 3' });
  });

  it.each<[string, Partial<WorkspaceState>]>([
    ['without a split', {}],
    ['with the first pane focused', { split: split(), focusedPane: 0 }],
    ['beside a Docs pane', { split: split({ secondPaneType: 'docs' }), focusedPane: 1 }],
  ])('makes the new tab active %s', (_what, extra) => {
    expect(run({ ...withTabs(1), ...extra }, { type: 'add', id: 'n' }).activeTabId).toBe('n');
  });

  it('adopts a handed-over tab once and makes it active', () => {
    let state = run(withTabs(2), { type: 'adopt', id: 'term_x', name: 'Server "dev"' });
    expect(state.tabs.at(-1)).toEqual({ id: 'term_x', name: 'Server "dev"' });
    expect(state.activeTabId).toBe('term_x');
    state = run(state, { type: 'select', id: 't1' }, { type: 'adopt', id: 'term_x', name: 'other name' });
    expect(state.tabs).toHaveLength(3);
    expect(state.tabs.at(-1)?.name).toBe('Server "dev"');
    expect(state.activeTabId).toBe('term_x');
  });

  it('restores a saved window before the tabs already here, with its split and focus', () => {
    const saved: WorkspaceState = {
      tabs: [
        { id: 'r1', name: 'server' },
        { id: 'r2', name: 'build' },
      ],
      activeTabId: 'r1',
      split: split({ secondTabId: 'r2' }),
      focusedPane: 1,
    };
    const state = run(withTabs(1), { type: 'restore', state: saved });
    expect(state.tabs.map((tab) => tab.id)).toEqual(['r1', 'r2', 't1']);
    expect(state).toMatchObject({ activeTabId: 'r1', split: split({ secondTabId: 'r2' }), focusedPane: 1 });
    expect(run(withTabs(1), { type: 'restore', state: INITIAL_WORKSPACE })).toEqual(withTabs(1));
  });
});

describe('splits', () => {
  it.each<[string, WorkspaceAction[], Split | null, number]>([
    ['opens with an empty terminal second pane, focused', [{ type: 'split', direction: 'vertical' }], split(), 1],
    [
      'closes again in the same direction',
      [
        { type: 'split', direction: 'vertical' },
        { type: 'split', direction: 'vertical' },
      ],
      null,
      0,
    ],
    [
      'changes direction and keeps the contents',
      [
        { type: 'split', direction: 'vertical' },
        { type: 'showInSecondPane', content: { tabId: 't2' } },
        { type: 'split', direction: 'horizontal' },
      ],
      split({ direction: 'horizontal', secondTabId: 't2' }),
      1,
    ],
    ['closeSplit returns focus to the first pane', [{ type: 'split', direction: 'horizontal' }, { type: 'closeSplit' }], null, 0],
    [
      'a view replaces a terminal',
      [
        { type: 'split', direction: 'vertical' },
        { type: 'showInSecondPane', content: { tabId: 't2' } },
        { type: 'showInSecondPane', content: 'tasks' },
      ],
      split({ secondPaneType: 'tasks' }),
      1,
    ],
  ])('%s', (_what, actions, expectedSplit, expectedFocus) => {
    const state = run(withTabs(2), ...actions);
    expect(state.split).toEqual(expectedSplit);
    expect(state.focusedPane).toBe(expectedFocus);
  });

  it.each([
    [-3, 0.2],
    [0.1, 0.2],
    [0.35, 0.35],
    [0.95, 0.8],
    [12, 0.8],
  ])('a divider dragged to %d gives the ratio %d', (ratio, expected) => {
    expect(run({ ...withTabs(1), split: split() }, { type: 'setRatio', ratio }).split?.ratio).toBe(expected);
  });

  it('swaps a view by flipping the regions, and a terminal by exchanging the tabs', () => {
    const view = run({ ...withTabs(2), split: split({ secondPaneType: 'tasks' }) }, { type: 'swap' });
    expect(view.split).toEqual(split({ secondPaneType: 'tasks', swapped: true }));
    expect(view.activeTabId).toBe('t1');
    const terminals = run({ ...withTabs(2), split: split({ secondTabId: 't2', swapped: true }) }, { type: 'swap' });
    expect(terminals.activeTabId).toBe('t2');
    expect(terminals.split).toEqual(split({ secondTabId: 't1', swapped: true }));
    const picker = run({ ...withTabs(2), split: split() }, { type: 'swap' });
    expect(picker.split?.swapped).toBe(true);
  });

  it('New Terminal in the picker puts a new tab into the second pane', () => {
    const state = run({ ...withTabs(1), split: split(), focusedPane: 0 }, { type: 'addToSecondPane', id: 'n' });
    expect(state).toMatchObject({ activeTabId: 't1', split: { secondTabId: 'n' }, focusedPane: 1 });
  });

  it.each<[Split['direction'], boolean, [string, string]]>([
    ['vertical', false, ['L', 'R']],
    ['vertical', true, ['R', 'L']],
    ['horizontal', false, ['T', 'B']],
    ['horizontal', true, ['B', 'T']],
  ])('badges for %s, swapped %s', (direction, swapped, expected) => {
    expect(positionBadges(split({ direction, swapped }))).toEqual(expected);
  });
});

describe('reordering', () => {
  it.each<[number, number, 'before' | 'after', number]>([
    [0, 2, 'after', 2],
    [0, 2, 'before', 1],
    [3, 1, 'after', 2],
    [3, 1, 'before', 1],
    [0, 1, 'before', 0],
    [2, 1, 'after', 2],
    [0, 3, 'after', 3],
    [3, 0, 'before', 0],
  ])('dragging %d onto %d (%s) lands at %d', (from, to, side, expected) => {
    expect(reorderIndex(from, to, side)).toBe(expected);
  });

  it('moves the tab and leaves the active tab as it was', () => {
    const state = run(withTabs(4, 't2'), { type: 'move', from: 0, to: reorderIndex(0, 2, 'after') });
    expect(state.tabs.map((t) => t.id)).toEqual(['t2', 't3', 't1', 't4']);
    expect(state.activeTabId).toBe('t2');
    expect(run(state, { type: 'move', from: 0, to: 9 })).toBe(state);
  });
});
