import { describe, expect, it } from 'vitest';
import type { RestoredTab, RestoredWindowState } from '../lib/commands';
import type { Translate } from '../shell/i18n';
import type { TerminalPaneHandle } from './TerminalPane';
import { WorkspaceSession } from './workspaceSession';

const ID = '0f8e2c1a-5b7d-4e3f-9a61-2d4c8b7e6f10';
const t: Translate = (key, values) => `${key} ${JSON.stringify(values ?? {})}`;

const tab = (terminalId: string, fields: Partial<RestoredTab> = {}): RestoredTab => ({
  terminalId,
  name: terminalId,
  folder: `/p/${terminalId}`,
  folderGone: false,
  savedFolder: `/p/${terminalId}`,
  agent: null,
  ...fields,
});
const windowOf = (...tabs: RestoredTab[]): RestoredWindowState => ({
  project: '/p',
  view: 'terminal',
  tabs,
  activeTab: tabs[0]?.terminalId ?? null,
});

/** A pane whose output is `text`, changed by `write`. */
function fakePane(text = '') {
  let mark = 0;
  return {
    write: (more: string) => ((text += more), (mark += 1)),
    handle: { outputMark: () => mark, serialize: () => text } as TerminalPaneHandle,
  };
}

describe('tabs that come back', () => {
  it('start in their folder, the project folder when theirs is gone, and show their output above the divider', () => {
    const session = new WorkspaceSession();
    const state = session.restore(
      windowOf(tab('a', { output: 'hello\r\n' }), tab('b', { folder: '/p', folderGone: true, savedFolder: '/p/gone' })),
      'restored · 10:57',
      t,
    );
    expect(state.tabs.map((each) => each.id)).toEqual(['a', 'b']);
    expect(session.folderOf('a')).toBe('/p/a');
    expect(session.folderOf('b')).toBe('/p');
    expect(session.preludeOf('a')).toMatch(/^hello\r\n[^\n]*restored · 10:57/);
    expect(session.preludeOf('b')).toContain('terminal.folderGone {"folder":"/p/gone","start":"/p"}');
    expect(session.preludeOf('a')).not.toContain('folderGone');
    expect(session.folderOf('new')).toBeNull();
  });

  it('offer to resume their agent: its own conversation when the id is a UUID, else the latest', () => {
    const session = new WorkspaceSession();
    session.restore(
      windowOf(
        tab('a', { agent: { program: 'claude', sessionId: ID } }),
        tab('b', { agent: { program: 'claude', sessionId: '$(reboot)' } }),
        tab('c', { agent: { program: 'aider', sessionId: null } }),
        tab('d'),
      ),
      'restored',
      t,
    );
    expect([...session.getOffers().keys()]).toEqual(['a', 'b', 'c']);
    expect(session.takeResumeLine('a', '', '')).toBe(`claude --resume ${ID}\n`);
    expect(session.takeResumeLine('a', '', '')).toBeNull();
    expect(session.takeResumeLine('b', '', '')).toBe('claude --continue\n');
    // A model that cannot be typed keeps the offer.
    expect(session.takeResumeLine('c', 'bad\rmodel', '')).toBeNull();
    session.dismiss('c');
    expect(session.getOffers().size).toBe(0);
  });
});

describe('closing and reopening', () => {
  it('keeps the closed tab with its output and agent, and brings it back once', () => {
    const session = new WorkspaceSession();
    const pane = fakePane('build ok\r\n');
    session.closing({ id: 'x', name: 'build' }, pane.handle, { id: 'x', state: 'running', program: 'claude' } as never);
    expect(session.saved({ tabs: [], activeTabId: '', split: null, focusedPane: 0 }).closedTabs).toEqual([
      { terminalId: 'x', name: 'build', agent: { program: 'claude', sessionId: null } },
    ]);
    expect(session.takeOutputs({ tabs: [], activeTabId: '', split: null, focusedPane: 0 }, new Map())).toEqual([['x', 'build ok\r\n']]);
    const back = session.reopen(() => 'restored · now', t);
    expect(back).toMatchObject({ terminalId: 'x', name: 'build' });
    expect(session.preludeOf('x')).toMatch(/^build ok\r\n[^\n]*restored · now/);
    expect(session.getOffers().get('x')).toEqual({ program: 'claude', sessionId: null });
    expect(session.reopen(() => '', t)).toBeNull();
  });

  it("takes the host's folder for it, and says so when that folder is gone; an answer for another tab is ignored", () => {
    const session = new WorkspaceSession();
    session.closing({ id: 'x', name: 'mine' }, fakePane('out').handle, undefined);
    session.closing({ id: 'y', name: 'other' }, fakePane('out').handle, undefined);
    // The most recent one comes back first; an answer about another tab changes nothing.
    expect(session.reopen(() => 'back', t, tab('x'))?.terminalId).toBe('y');
    expect(session.folderOf('y')).toBeNull();
    const back = session.reopen(() => 'back', t, tab('x', { name: 'host name', folder: '/p', folderGone: true, savedFolder: '/p/x' }));
    expect(back?.name).toBe('mine');
    expect(session.folderOf('x')).toBe('/p');
    expect(session.preludeOf('x')).toContain('terminal.folderGone {"folder":"/p/x","start":"/p"}');
  });

  it('offers no agent for a tab whose agent had ended', () => {
    const session = new WorkspaceSession();
    session.closing({ id: 'x', name: 'x' }, fakePane().handle, { id: 'x', state: 'done', program: 'claude' } as never);
    session.reopen(() => '', t);
    expect(session.getOffers().size).toBe(0);
  });
});

describe("tabs' output for the saver", () => {
  it('is taken only when it changed, every tab with all', () => {
    const session = new WorkspaceSession();
    const a = fakePane('a');
    const b = fakePane('b');
    const panes = new Map([
      ['a', a.handle],
      ['b', b.handle],
    ]);
    const state = {
      tabs: [
        { id: 'a', name: 'a' },
        { id: 'b', name: 'b' },
      ],
      activeTabId: 'a',
      split: null,
      focusedPane: 0 as const,
    };
    expect(session.takeOutputs(state, panes)).toEqual([
      ['a', 'a'],
      ['b', 'b'],
    ]);
    expect(session.takeOutputs(state, panes)).toEqual([]);
    a.write('+');
    expect(session.takeOutputs(state, panes)).toEqual([['a', 'a+']]);
    expect(session.takeOutputs(state, panes, true)).toHaveLength(2);
  });
});
