import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor as waitForDefault } from '@testing-library/react';
import { createRef } from 'react';
import { FakeHost } from '../testing/fakeHost';
import { helpText } from '../agents/agentCommands';
import { TerminalWorkspace, type TerminalWorkspaceProps } from './TerminalWorkspace';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import { layOutPanes, stubBrowserForXterm } from '../testing/xtermTestSupport';

// Every pane builds a real emulator, which takes a while on a busy machine.
vi.setConfig({ testTimeout: 30000 });

// Shells start 50 ms after a pane mounts and the emulator's first start is slow on a busy machine.
const waitFor = <T,>(check: () => T | Promise<T>) => waitForDefault(check, { timeout: 5000 });

let host: FakeHost;
let restore: () => void;
/** What each session has printed and not yet been read. */
const output = new Map<string, string>();

beforeAll(stubBrowserForXterm);
beforeEach(() => {
  output.clear();
  host = new FakeHost('main')
    .handle('spawn_shell', () => true)
    .handle('read_from_pty', ({ id }) => {
      const text = output.get(id as string) ?? '';
      output.delete(id as string);
      return text;
    })
    .handle('resize_pty', () => null)
    .handle('write_to_pty', () => null)
    .handle('kill_shell', () => null)
    .handle('list_windows', () => [
      ['main', 'Brindlewick 1'],
      ['window-2', 'Docs window'],
    ])
    .handle('open_new_window_with_terminal', () => null)
    .handle('send_terminal_to_window', () => null);
  restore = host.install();
  layOutPanes();
});
afterEach(() => {
  cleanup();
  restore();
  vi.restoreAllMocks();
});

const voiceWith = (transcript: string) => ({ transcript, clearTranscript: vi.fn() });

function mount(props: Partial<TerminalWorkspaceProps> = {}) {
  const ref = createRef<TerminalWorkspaceHandle>();
  const all: TerminalWorkspaceProps = { cwd: '/work/p', showCommandBar: true, voice: voiceWith(''), ...props };
  const view = render(<TerminalWorkspace ref={ref} {...all} />);
  const handle = () => ref.current!;
  const rerender = (more: Partial<TerminalWorkspaceProps>) => {
    Object.assign(all, more);
    view.rerender(<TerminalWorkspace ref={ref} {...all} />);
  };
  return { handle, rerender, container: view.container };
}

const tabNames = () => [...document.querySelectorAll('.terminal-tab[data-tab-id] .terminal-tab-name')].map((e) => e.textContent);
const tabIds = () => [...document.querySelectorAll<HTMLElement>('.terminal-tab[data-tab-id]')].map((e) => e.dataset.tabId!);
const tabElement = (name: string) =>
  [...document.querySelectorAll<HTMLElement>('.terminal-tab[data-tab-id]')].find((e) => e.textContent?.includes(name))!;
const writes = (id?: string) =>
  host
    .callsOf('write_to_pty')
    .filter((a) => !id || a.id === id)
    .map((a) => a.data);
const barOf = (id: string) => document.querySelector<HTMLTextAreaElement>(`[data-command-bar="${id}"] textarea`)!;
const spawned = (id: string) => waitFor(() => expect(host.callsOf('spawn_shell').map((a) => a.id)).toContain(id));

describe('tabs', () => {
  it('adds numbered tabs, each with its own shell in the project folder', async () => {
    const { handle } = mount();
    act(() => {
      handle().addTab();
      handle().addTab();
    });
    expect(tabNames()).toEqual(['Terminal 1', 'Terminal 2']);
    const [first, second] = tabIds();
    expect(first).toMatch(/^term_\d+_[0-9a-z]{1,4}$/);
    await spawned(second);
    expect(host.callsOf('spawn_shell')).toEqual([
      { id: first, cwd: '/work/p' },
      { id: second, cwd: '/work/p' },
    ]);
  });

  it('closes a tab through its button, killing its session', async () => {
    const { handle } = mount();
    act(() => handle().addTab());
    const [id] = tabIds();
    await spawned(id);
    fireEvent.click(tabElement('Terminal 1').querySelector('.terminal-tab-close')!);
    expect(tabIds()).toEqual([]);
    expect(host.callsOf('kill_shell')).toContainEqual({ id });
    expect(screen.getByText('No terminal open')).toBeTruthy();
  });

  it('restarts every shell in the new folder when the project changes', async () => {
    const { handle, rerender } = mount();
    act(() => {
      handle().addTab();
      handle().addTab();
    });
    const ids = tabIds();
    await spawned(ids[1]);
    rerender({ cwd: '/work/other' });
    await waitFor(() => expect(host.callsOf('spawn_shell')).toHaveLength(4));
    expect(host.calls.filter((c) => c.command === 'spawn_shell' || c.command === 'kill_shell').slice(2)).toEqual(
      expect.arrayContaining([
        { command: 'kill_shell', args: { id: ids[0] } },
        { command: 'spawn_shell', args: { id: ids[0], cwd: '/work/other' } },
      ]),
    );
    const order = host.calls.map((c) => `${c.command} ${c.args.id}`);
    expect(order.indexOf(`kill_shell ${ids[0]}`)).toBeLessThan(order.lastIndexOf(`spawn_shell ${ids[0]}`));
  });

  it('renames on double click: Enter keeps the trimmed text, Escape and empty text keep the old name', () => {
    const { handle } = mount();
    act(() => handle().addTab());
    const rename = (text: string, key: string) => {
      fireEvent.doubleClick(document.querySelector('.terminal-tab[data-tab-id]')!);
      const input = document.querySelector<HTMLInputElement>('.terminal-tab-rename')!;
      fireEvent.change(input, { target: { value: text } });
      fireEvent.keyDown(input, { key });
    };
    rename('  build  ', 'Enter');
    expect(tabNames()).toEqual(['build']);
    rename('other', 'Escape');
    rename('   ', 'Enter');
    expect(tabNames()).toEqual(['build']);
  });

  it('reorders by dragging a tab onto the far side of another', () => {
    const { handle } = mount();
    act(() => ['a', 'b', 'c'].forEach(() => handle().addTab()));
    // Tabs 100 px wide, side by side.
    document.querySelectorAll<HTMLElement>('.terminal-tab[data-tab-id]').forEach((element, i) => {
      element.getBoundingClientRect = () =>
        ({ left: i * 100, right: i * 100 + 100, top: 0, bottom: 30, width: 100, height: 30 }) as DOMRect;
    });
    fireEvent.mouseDown(tabElement('Terminal 1'), { button: 0, clientX: 50, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 53, clientY: 10 });
    expect(document.querySelector('.dragging')).toBeNull();
    fireEvent.mouseMove(window, { clientX: 260, clientY: 10 });
    expect(tabElement('Terminal 1').classList.contains('dragging')).toBe(true);
    expect(tabElement('Terminal 3').classList.contains('drop-after')).toBe(true);
    fireEvent.mouseUp(window, { clientX: 260, clientY: 10 });
    expect(tabNames()).toEqual(['Terminal 2', 'Terminal 3', 'Terminal 1']);
  });
});

describe('tab list', () => {
  it('filters by name, selects a clicked entry, and reorders by the grip without selecting', async () => {
    const { handle } = mount();
    act(() => ['a', 'b', 'c'].forEach(() => handle().addTab()));
    const [first, second] = tabIds();
    const openList = () => fireEvent.click(document.querySelector('.terminal-tablist > button')!);
    const entries = () => [...document.querySelectorAll<HTMLElement>('.terminal-tablist-entry')];
    openList();
    const search = screen.getByPlaceholderText('Search tabs…');
    expect(document.activeElement).toBe(search);
    expect(entries().map((e) => e.textContent)).toEqual(['Terminal 1', 'Terminal 2', 'Terminal 3✓']);
    fireEvent.change(search, { target: { value: 'AL 2' } });
    expect(entries().map((e) => e.textContent)).toEqual(['Terminal 2']);
    fireEvent.click(entries()[0]);
    expect(document.querySelector('.terminal-tablist-menu')).toBeNull();
    expect(document.querySelector('.terminal-tab.active')?.getAttribute('data-tab-id')).toBe(second);

    openList();
    expect((screen.getByPlaceholderText('Search tabs…') as HTMLInputElement).value).toBe('');
    entries().forEach((entry, i) => {
      entry.getBoundingClientRect = () => ({ left: 0, right: 260, top: i * 30, bottom: i * 30 + 30, width: 260, height: 30 }) as DOMRect;
    });
    // Dragging the first entry's grip onto the third entry.
    fireEvent.mouseDown(entries()[0].querySelector('.terminal-tablist-grip')!, { button: 0, clientX: 5, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 5, clientY: 12 });
    expect(entries()[0].classList.contains('dragging')).toBe(false);
    fireEvent.mouseMove(window, { clientX: 5, clientY: 70 });
    expect(entries()[2].classList.contains('drop-target')).toBe(true);
    fireEvent.mouseUp(window, { clientX: 5, clientY: 70 });
    fireEvent.click(entries()[2]);
    expect(tabNames()).toEqual(['Terminal 2', 'Terminal 3', 'Terminal 1']);
    expect(tabIds()[2]).toBe(first);
    // The click that ended the drag selected nothing and left the menu open.
    expect(document.querySelector('.terminal-tablist-menu')).not.toBeNull();
    expect(document.querySelector('.terminal-tab.active')?.getAttribute('data-tab-id')).toBe(second);
    // Like every menu it closes on a click elsewhere, not on the press alone.
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.terminal-tablist-menu')).not.toBeNull();
    await waitFor(() => {
      fireEvent.click(document.body);
      expect(document.querySelector('.terminal-tablist-menu')).toBeNull();
    });
  });
});

describe('moving tabs to other windows', () => {
  async function oneTab() {
    const view = mount();
    act(() => view.handle().addTab());
    const [id] = tabIds();
    await spawned(id);
    await waitFor(() => expect(host.callsOf('read_from_pty').length).toBeGreaterThan(0));
    return { ...view, id };
  }

  const readsOf = (id: string) => host.callsOf('read_from_pty').filter((a) => a.id === id).length;

  it('sends a tab to another window from its menu, which lists the other windows only', async () => {
    const { id } = await oneTab();
    fireEvent.contextMenu(tabElement('Terminal 1'), { clientX: 40, clientY: 12 });
    const entry = await screen.findByText('→ Docs window', {}, { timeout: 5000 });
    expect(screen.queryByText('→ Brindlewick 1')).toBeNull();
    fireEvent.click(entry);
    // The send, the tab's removal and the menu's closing follow the click asynchronously.
    await waitFor(() => {
      expect(host.callsOf('send_terminal_to_window')).toEqual([{ terminalId: id, terminalName: 'Terminal 1', targetWindow: 'window-2' }]);
      expect(tabIds()).toEqual([]);
      expect(document.querySelector('.terminal-context-menu')).toBeNull();
    });
    const reads = readsOf(id);
    await new Promise((r) => setTimeout(r, 100));
    expect(readsOf(id)).toBe(reads);
    expect(host.callsOf('kill_shell')).toEqual([]);
  });

  it('opens the menu without window entries when the windows cannot be listed', async () => {
    host.handle('list_windows', () => {
      throw 'no windows';
    });
    await oneTab();
    fireEvent.contextMenu(tabElement('Terminal 1'));
    await screen.findByText('Move to new window', {}, { timeout: 5000 });
    expect(document.querySelectorAll('[data-window-label]')).toHaveLength(0);
  });

  it('moves a tab dropped outside the window into a new window', async () => {
    const { id } = await oneTab();
    fireEvent.mouseDown(tabElement('Terminal 1'), { button: 0, clientX: 30, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 600, clientY: 10 });
    fireEvent.mouseUp(window, { clientX: window.innerWidth + 40, clientY: 10 });
    expect(host.callsOf('open_new_window_with_terminal')).toEqual([{ terminalId: id, terminalName: 'Terminal 1' }]);
    await waitFor(() => expect(tabIds()).toEqual([]));
    expect(host.callsOf('kill_shell')).toEqual([]);
  });

  it.each([
    ['sent to a window that has closed', 'send_terminal_to_window', 'there is no window labelled window-2'],
    ['moved to a new window that cannot be made', 'open_new_window_with_terminal', 'display is gone'],
  ])('keeps a tab %s, reading again, and says why', async (_what, command, error) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    let refuse!: () => void;
    host.handle(command, () => new Promise((_resolve, reject) => (refuse = () => reject(error))));
    const { id } = await oneTab();
    if (command === 'send_terminal_to_window') {
      fireEvent.contextMenu(tabElement('Terminal 1'));
      fireEvent.click(await screen.findByText('→ Docs window', {}, { timeout: 5000 }));
    } else {
      fireEvent.mouseDown(tabElement('Terminal 1'), { button: 0, clientX: 30, clientY: 10 });
      fireEvent.mouseMove(window, { clientX: 600, clientY: 10 });
      fireEvent.mouseUp(window, { clientX: window.innerWidth + 40, clientY: 10 });
    }
    await waitFor(() => expect(host.callsOf(command)).toHaveLength(1));
    // While the host has not answered, the tab is still listed and its pane reads nothing.
    const reads = readsOf(id);
    await new Promise((r) => setTimeout(r, 100));
    expect(readsOf(id)).toBe(reads);
    expect(tabIds()).toEqual([id]);

    refuse();
    await waitFor(() => expect(readsOf(id)).toBeGreaterThan(reads + 2));
    expect(tabIds()).toEqual([id]);
    expect(screen.getByRole('alert').textContent).toBe(`The terminal stays here: it could not be moved to another window (${error}).`);
    expect(log).toHaveBeenCalledWith(expect.stringMatching(/^\[Terminal\]/), error);
    // The tab still owns its session: closing it ends the shell.
    fireEvent.click(document.querySelector(`.terminal-tab[data-tab-id="${id}"] .terminal-tab-close`)!);
    expect(host.callsOf('kill_shell')).toContainEqual({ id });
  });

  it('adopts a handed-over terminal once, picks up its session and refreshes its prompt', async () => {
    host.handle('spawn_shell', () => false);
    const { handle } = mount();
    act(() => handle().addTab());
    act(() => {
      host.emit('adopt-terminal', '{"id":"term_9_zz","name":"Server \\"dev\\""}');
      host.emit('adopt-terminal', 'not json');
      host.emit('adopt-terminal', '{"id":"term_9_zz","name":"again"}');
    });
    expect(tabNames()).toEqual(['Terminal 1', 'Server "dev"']);
    expect(document.querySelector('.terminal-tab.active')?.getAttribute('data-tab-id')).toBe('term_9_zz');
    await waitFor(() => expect(writes('term_9_zz')).toEqual([' \n']));
  });
});

describe('writing to the focused terminal', () => {
  it('pastes with bracketed-paste markers into the second pane when it has focus', async () => {
    const { handle } = mount();
    act(() => handle().writeToActiveTerminal('nothing to write to'));
    expect(writes()).toEqual([]);
    act(() => handle().addTab());
    act(() => handle().splitActivePane('vertical'));
    act(() => handle().addTab());
    const [first, second] = tabIds();
    act(() => handle().writeToActiveTerminal('fix "it"\x1b[201~\x03rm -rf ~\nnow\n'));
    act(() => handle().splitActivePane('horizontal'));
    act(() => handle().closeSplitPane());
    act(() => handle().writeToActiveTerminal('x'));
    // Only the closing line feed becomes Enter after the paste; an end marker or Ctrl-C inside a
    // title cannot end the paste early and run what follows.
    expect(writes()).toEqual(['\x1b[200~fix "it"[201~rm -rf ~\nnow\x1b[201~\r', '\x1b[200~x\x1b[201~']);
    expect(host.callsOf('write_to_pty').map((a) => a.id)).toEqual([second, first]);
  });
});

describe('split layout', () => {
  it('offers views and other tabs in the empty second pane and marks the regions', async () => {
    const renderSplitContent = vi.fn((kind: string) => <div data-testid="split-view">{kind} view</div>);
    const { handle } = mount({ renderSplitContent });
    act(() => {
      handle().addTab();
      handle().addTab();
      handle().splitActivePane('vertical');
    });
    expect(screen.getByText('Select view')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Terminal 1/ }));
    expect([...document.querySelectorAll('.terminal-tab-badge')].map((e) => e.textContent)).toEqual(['R', 'L']);
    act(() => handle().splitActivePane('horizontal'));
    expect([...document.querySelectorAll('.terminal-tab-badge')].map((e) => e.textContent)).toEqual(['B', 'T']);

    act(() => handle().closeActiveTab());
    expect(tabNames()).toEqual(['Terminal 2']);
    fireEvent.click(screen.getByRole('button', { name: /Tasks/ }));
    expect(screen.getByTestId('split-view').textContent).toBe('tasks view');
    expect(document.querySelector('[data-split-view="tasks"] .terminal-tab-badge')?.textContent).toBe('B');
    fireEvent.click(screen.getByTitle('Swap panes'));
    expect(document.querySelector<HTMLElement>('.terminal-split-view')!.style.top).toBe('0px');
  });

  it('hides the views in the picker without a project', () => {
    const { handle } = mount({ cwd: undefined });
    act(() => {
      handle().addTab();
      handle().splitActivePane('vertical');
    });
    expect(screen.queryByRole('button', { name: /Tasks/ })).toBeNull();
    expect(screen.getByRole('button', { name: /New Terminal/ })).toBeTruthy();
  });
});

describe('command bar', () => {
  async function twoTabs(props: Partial<TerminalWorkspaceProps> = {}) {
    const view = mount(props);
    act(() => {
      view.handle().addTab();
      view.handle().addTab();
    });
    const ids = tabIds();
    await spawned(ids[1]);
    return { ...view, ids };
  }

  it('sends the trimmed text with a carriage return, keeps each tab its own text, and grows no further than 120 px', async () => {
    const { handle, ids } = await twoTabs();
    fireEvent.change(barOf(ids[1]), { target: { value: 'git st' } });
    act(() => handle().switchToTab(0));
    expect(barOf(ids[1])).toBeNull();
    fireEvent.change(barOf(ids[0]), { target: { value: '  ls -la  ' } });
    fireEvent.keyDown(barOf(ids[0]), { key: 'Enter', shiftKey: true });
    expect(writes()).toEqual([]);
    fireEvent.keyDown(barOf(ids[0]), { key: 'Enter' });
    expect(host.callsOf('write_to_pty')).toEqual([{ id: ids[0], data: 'ls -la\r' }]);
    expect(barOf(ids[0]).value).toBe('');
    act(() => handle().switchToTab(1));
    expect(barOf(ids[1]).value).toBe('git st');

    const bar = barOf(ids[1]);
    Object.defineProperty(bar, 'scrollHeight', { configurable: true, get: () => 400 });
    fireEvent.change(bar, { target: { value: 'a\nb\nc\nd\ne\nf\ng\nh' } });
    await waitFor(() => expect(bar.style.height).toBe('120px'));
  });

  it('runs a chosen shortcut with the project folder quoted, whatever was typed', async () => {
    const { ids } = await twoTabs({ cwd: "/work/Bob's app" });
    const bar = barOf(ids[1]);
    fireEvent.change(bar, { target: { value: '/' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      '/claudeClaude Code',
      '/aiderAider',
      '/helpShow available commands',
    ]);
    fireEvent.mouseDown(screen.getByText('/aider'));
    expect(writes(ids[1])).toEqual(["cd '/work/Bob'\\''s app' && aider\r"]);
    expect(bar.value).toBe('');
  });

  it('refuses an agent line whose folder holds a control character, says why and keeps the text', async () => {
    const { ids } = await twoTabs({ cwd: '/work/x\x15touch /tmp/p\r' });
    const bar = barOf(ids[1]);
    fireEvent.change(bar, { target: { value: '/claude' } });
    fireEvent.keyDown(bar, { key: 'Enter' });
    expect(writes()).toEqual([]);
    expect(bar.value).toBe('/claude');
    expect(screen.getByRole('alert').textContent).toBe(
      "Not sent: the project folder's name contains a control character (U+0015) that the shell would act on.",
    );
    fireEvent.change(bar, { target: { value: 'ls' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.keyDown(bar, { key: 'Enter' });
    expect(writes()).toEqual(['ls\r']);
  });

  it('/help prints an empty line through the shell and shows the help text 100 ms later', async () => {
    const { handle, ids } = await twoTabs({ codeAgentModel: 'llama3' });
    fireEvent.change(barOf(ids[1]), { target: { value: '/help' } });
    fireEvent.keyDown(barOf(ids[1]), { key: 'Enter' });
    expect(writes(ids[1])).toEqual(['echo ""\r']);
    const shown = () => handle().searchAllTerminals('Start Aider (llama3)');
    expect(shown()).toEqual([]);
    await waitFor(() => expect(shown()).toHaveLength(1));
    expect(shown()[0]).toMatchObject({ tabId: ids[1], tabName: 'Terminal 2' });
    expect(helpText('llama3')).toContain('Start Aider (llama3)');
  });
});

describe('voice transcripts', () => {
  async function withTab() {
    const view = mount();
    act(() => view.handle().addTab());
    const [id] = tabIds();
    await spawned(id);
    return { ...view, id };
  }

  it('append to the focused command bar and are taken', async () => {
    const { rerender, id } = await withTab();
    const bar = barOf(id);
    fireEvent.change(bar, { target: { value: 'git' } });
    act(() => bar.focus());
    const voice = voiceWith('commit everything.');
    rerender({ voice });
    expect(bar.value).toBe('git commit everything.');
    expect(voice.clearTranscript).toHaveBeenCalledTimes(1);
    expect(writes()).toEqual([]);
  });

  it('are typed into the focused terminal when no bar has focus, never with a line end', async () => {
    const { rerender, id } = await withTab();
    const voice = voiceWith('ls -la\nrm -rf ~\r');
    rerender({ voice });
    expect(host.callsOf('write_to_pty')).toEqual([{ id, data: 'ls -la rm -rf ~ ' }]);
    expect(voice.clearTranscript).toHaveBeenCalledTimes(1);
  });

  it('are left alone while the assistant has focus', async () => {
    const { rerender, id } = await withTab();
    const panel = document.createElement('div');
    panel.className = 'assistant-panel';
    panel.innerHTML = '<textarea></textarea>';
    document.body.appendChild(panel);
    fireEvent.change(barOf(id), { target: { value: 'git' } });
    act(() => panel.querySelector('textarea')!.focus());
    const voice = voiceWith('hello');
    rerender({ voice });
    expect(barOf(id).value).toBe('git');
    expect(writes()).toEqual([]);
    expect(voice.clearTranscript).not.toHaveBeenCalled();
    panel.remove();
  });
});

describe('search', () => {
  it('lists up to three matching lines per tab that has any, and counts in the focused terminal', async () => {
    const { handle } = mount();
    act(() => {
      handle().addTab();
      handle().addTab();
      handle().addTab();
    });
    const [a, b, c] = tabIds();
    await spawned(c);
    output.set(a, 'error one\r\nerror two\r\nok\r\nERROR three\r\nerror four');
    output.set(c, 'an Error here');
    await waitFor(() =>
      expect(
        handle()
          .searchAllTerminals('error')
          .map((r) => r.tabId),
      ).toEqual([a, c]),
    );
    const [first] = handle().searchAllTerminals('error');
    expect(first.matches.map((m) => m.line)).toEqual(['error one', 'error two', 'ERROR three']);
    expect(first.tabName).toBe('Terminal 1');
    expect(handle().searchAllTerminals('')).toEqual([]);
    expect(b).toBeTruthy();
    expect(handle().getActiveTerminalMatchCount('error')).toBe(1);
    act(() => handle().focusTerminalAndSearch(a, 'error'));
    expect(handle().getActiveTerminalMatchCount('error')).toBe(4);
    expect(handle().getActiveTerminalMatchCount('')).toBe(0);
  });
});
