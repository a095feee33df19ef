import { describe, expect, it } from 'vitest';
import {
  CLOSED_TABS_KEPT,
  displayOnly,
  lastBytes,
  OUTPUT_BYTES,
  OUTPUT_LINES,
  restoredPrelude,
  restoredWorkspace,
  savedWorkspace,
  serializeOutput,
  type Serializer,
} from './sessionSnapshot';
import type { WorkspaceState } from './workspaceModel';

const ID = '0f8e2c1a-5b7d-4e3f-9a61-2d4c8b7e6f10';

describe('what a window saves of its terminals', () => {
  const state: WorkspaceState = {
    tabs: [
      { id: 'term_1', name: 'server' },
      { id: 'term_2', name: 'build' },
      { id: 'term_3', name: 'agent' },
    ],
    activeTabId: 'term_2',
    split: { direction: 'vertical', secondPaneType: 'terminal', secondTabId: 'term_3', ratio: 0.3, swapped: false },
    focusedPane: 1,
  };

  it('keeps the tabs in order with names, the active tab, the split and the agent ids it started', () => {
    const saved = savedWorkspace(state, [], new Map([['term_3', { program: 'claude', sessionId: ID }]]));
    expect(saved.tabs).toEqual([
      { terminalId: 'term_1', name: 'server' },
      { terminalId: 'term_2', name: 'build' },
      { terminalId: 'term_3', name: 'agent', agent: { program: 'claude', sessionId: ID } },
    ]);
    expect(saved.activeTab).toBe('term_2');
    expect(restoredWorkspace(saved)).toEqual(state);
  });

  it('keeps only the most recent closed tabs', () => {
    const closed = Array.from({ length: CLOSED_TABS_KEPT + 3 }, (_, i) => ({ terminalId: `c${i}`, name: `closed ${i}` }));
    const saved = savedWorkspace(state, closed);
    expect(saved.closedTabs).toHaveLength(CLOSED_TABS_KEPT);
    expect(saved.closedTabs.at(-1)?.terminalId).toBe(`c${CLOSED_TABS_KEPT + 2}`);
  });

  it('saves an empty window as no tabs and no active tab', () => {
    expect(savedWorkspace({ tabs: [], activeTabId: '', split: null, focusedPane: 0 }, [])).toMatchObject({ tabs: [], activeTab: null });
  });
});

describe('what comes back of a saved window', () => {
  const tabs = [
    { terminalId: 'a', name: 'one' },
    { terminalId: 'b', name: 'two' },
  ];
  it.each<[string, { tabs: unknown[]; activeTab?: unknown; layout?: unknown }, Partial<WorkspaceState>]>([
    ['an active tab that is gone → the first', { tabs, activeTab: 'zz' }, { activeTabId: 'a', split: null }],
    [
      'a split naming a tab that is gone → its picker',
      { tabs, activeTab: 'a', layout: { split: { direction: 'horizontal', secondPaneType: 'terminal', secondTabId: 'x', ratio: 0.5 } } },
      { split: { direction: 'horizontal', secondPaneType: 'terminal', secondTabId: null, ratio: 0.5, swapped: false } },
    ],
    [
      'the active tab also in the second pane → the picker there',
      { tabs, activeTab: 'a', layout: { split: { direction: 'vertical', secondTabId: 'a', ratio: 0.4 }, focusedPane: 1 } },
      { split: { direction: 'vertical', secondPaneType: 'terminal', secondTabId: null, ratio: 0.4, swapped: false }, focusedPane: 1 },
    ],
    [
      'a ratio out of range is clamped, a bad one is the middle; the docs in the second pane stay',
      { tabs, activeTab: 'b', layout: { split: { direction: 'vertical', secondPaneType: 'docs', ratio: 7, swapped: true } } },
      { split: { direction: 'vertical', secondPaneType: 'docs', secondTabId: null, ratio: 0.8, swapped: true } },
    ],
    [
      'a split of an unknown direction, and a pane type this version lacks',
      { tabs, layout: { split: { direction: 'diagonal' }, focusedPane: 1 } },
      { split: null, focusedPane: 0 },
    ],
    ['a layout that is no object', { tabs, layout: 'split' }, { split: null }],
    [
      'tabs without an id, with a hostile id, twice, or with a name holding escapes',
      {
        tabs: [
          null,
          { name: 'x' },
          { terminalId: '../../x', name: 'y' },
          { terminalId: 'a', name: '\x1b]0;pwned\x07ok' },
          { terminalId: 'a', name: 'again' },
        ],
      },
      { tabs: [{ id: 'a', name: ']0;pwnedok' }], activeTabId: 'a' },
    ],
    [
      'an empty or missing name gets the next free number',
      { tabs: [{ terminalId: 'a', name: 'Terminal 1' }, { terminalId: 'b', name: '  ' }, { terminalId: 'c' }] },
      {
        tabs: [
          { id: 'a', name: 'Terminal 1' },
          { id: 'b', name: 'Terminal 2' },
          { id: 'c', name: 'Terminal 3' },
        ],
      },
    ],
    ['no tabs', { tabs: [], activeTab: 'a', layout: { split: { direction: 'vertical' } } }, { tabs: [], activeTabId: '', split: null }],
  ])('%s', (_what, saved, expected) => {
    expect(restoredWorkspace(saved)).toMatchObject(expected);
  });
});

describe("a tab's output", () => {
  it('asks the add-on for at most the kept number of lines, modes and full-screen screens left out', () => {
    const asked: unknown[] = [];
    const serializer: Serializer = { serialize: (options) => (asked.push(options), 'out') };
    expect(serializeOutput(serializer, 40)).toBe('out');
    expect(asked).toEqual([{ scrollback: OUTPUT_LINES - 40, excludeModes: true, excludeAltBuffer: true }]);
  });

  it('cuts output over the byte limit at a line start, keeping the newest lines', () => {
    const line = 'ä'.repeat(1000); // 2000 bytes
    const text = Array.from({ length: 600 }, (_, i) => `${i} ${line}`).join('\r\n');
    const cut = serializeOutput({ serialize: () => text }, 24);
    expect(new TextEncoder().encode(cut).length).toBeLessThanOrEqual(OUTPUT_BYTES);
    expect(cut.startsWith(`${600 - cut.split('\r\n').length} ä`)).toBe(true);
    expect(cut.endsWith(`599 ${line}`)).toBe(true);
  });

  it.each<[string, string, number, string]>([
    ['fits', 'a\nb', 3, 'a\nb'],
    ['cut at the next line start', 'abc\ndef\ngh', 5, 'gh'],
    ['a line that just fits stays', 'abc\ndef\ngh', 6, 'def\ngh'],
    ['exactly one line fits', 'abc\ndef', 3, 'def'],
    ['no line start in reach', 'abcdef', 3, ''],
    ['multi-byte characters are never split', 'é\néé\n€', 5, '€'],
  ])('%s', (_what, text, limit, expected) => {
    expect(lastBytes(text, limit)).toBe(expected);
  });

  it.each<[string, string, string]>([
    ['colours and text stay', '\x1b[1;31mred\x1b[0m plain', '\x1b[1;31mred\x1b[0m plain'],
    ['cursor moves and erasing stay', 'a\x1b[3C\x1b[2;5H\x1b[K\r\n', 'a\x1b[3C\x1b[2;5H\x1b[K\r\n'],
    ['a position report request goes', 'x\x1b[6ny', 'xy'],
    ['a device attributes request goes', 'x\x1b[c\x1b[>0cy', 'xy'],
    ['a title or colour query (OSC) goes, whichever way it ends', 'a\x1b]0;title\x07b\x1b]11;?\x1b\\c', 'abc'],
    ['a DCS request goes', 'a\x1bP$qm\x1b\\b', 'ab'],
    ['private modes go', 'a\x1b[?1049h\x1b[?2004hb', 'ab'],
    ['an 8-bit CSI and other controls go', 'a\u009b6n\x05\x00b', 'a6nb'],
    ['a reset or a cursor save goes', 'a\x1bcb\x1b7', 'ab'],
  ])('shown again: %s', (_what, output, shown) => {
    expect(displayOnly(output)).toBe(shown);
  });

  it('comes back above a divider, then the notes, each on its own line, with nothing the terminal would answer', () => {
    const prelude = restoredPrelude('\x1b[32mok\x1b[0m\x1b[6n', 'restored · 10:57', ['The folder /gone\x1b[6n is gone']);
    expect(prelude).toMatch(/^\x1b\[32mok\x1b\[0m\x1b\[0m\r\n\x1b\[2m─+ restored · 10:57 ─+\x1b\[0m\r\nThe folder \/gone\[6n is gone\r\n$/);
    expect(restoredPrelude(undefined, 'restored')).not.toContain('\x1b[0m\r\n\x1b[2m──────  ');
  });
});
