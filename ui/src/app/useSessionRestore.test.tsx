import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RestoredWindow } from '../lib/commands';
import { FakeHost } from '../testing/fakeHost';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';
import { useSessionRestore, type SessionInputs } from './useSessionRestore';

const SAVED: RestoredWindow = {
  restore: true,
  notice: null,
  otherWindows: 1,
  savedAt: '2026-12-18T10:57:34Z',
  state: {
    project: '/work/shop',
    view: 'docs',
    tabs: [{ terminalId: 'term_1', name: 'server', folder: '/work/shop', folderGone: false, savedFolder: '/work/shop', agent: null }],
    activeTab: 'term_1',
  },
};

/** A workspace handle that records the restore and answers with the tabs it holds. */
function fakeWorkspace() {
  const restored: unknown[] = [];
  const handle = {
    restoreTabs: (state: unknown) => restored.push(state),
    savedWorkspace: () => ({
      tabs: restored.length ? [{ terminalId: 'term_1', name: 'server' }] : [],
      activeTab: null,
      layout: { split: null, focusedPane: 0 },
      closedTabs: [],
    }),
    takeOutputs: () => [['term_1', 'output']],
  } as unknown as TerminalWorkspaceHandle;
  return { handle, restored };
}

describe('the saved session of a window', () => {
  let host: FakeHost;
  let uninstall: () => void;
  let answer: (reply: RestoredWindow) => void;
  beforeEach(() => {
    host = new FakeHost('main')
      .handle('get_restored_window_state', () => new Promise<RestoredWindow>((resolve) => (answer = resolve)))
      .handle('open_restored_windows', () => ['window-2'])
      .handle('save_window_session', () => null)
      .handle('save_terminal_output', () => null);
    uninstall = host.install();
  });
  afterEach(() => uninstall());

  function mount(overrides: Partial<SessionInputs> = {}) {
    const workspace = fakeWorkspace();
    let loadWorkspace: () => void = () => {};
    const inputs: SessionInputs = {
      project: null,
      projects: [{ id: 'p1', path: '/work/shop' }],
      openProject: vi.fn(),
      view: 'terminal',
      setView: vi.fn(),
      restoreOutput: true,
      lang: 'en',
      workspace: { current: workspace.handle },
      // The workspace loads later, as the lazy view does.
      withWorkspace: (run) => (loadWorkspace = () => run(workspace.handle)),
      ...overrides,
    };
    const hook = renderHook((props: SessionInputs) => useSessionRestore(props), { initialProps: inputs });
    return { hook, inputs, workspace, loadWorkspace: () => act(() => loadWorkspace()) };
  }

  it('saves nothing until the saved state is back in the window, then brings back view, project, tabs and the other windows', async () => {
    const { hook, inputs, workspace, loadWorkspace } = mount();
    await act(async () => answer(SAVED));
    expect(inputs.setView).toHaveBeenCalledWith('docs');
    expect(inputs.openProject).toHaveBeenCalledWith('p1');
    expect(host.callsOf('open_restored_windows')).toHaveLength(1);
    // The workspace is still loading: an empty window must not replace the saved one.
    expect(host.callsOf('save_window_session')).toEqual([]);
    expect(hook.result.current.settled).toBe(false);
    loadWorkspace();
    expect(workspace.restored).toEqual([SAVED.state]);
    await waitFor(() => expect(host.callsOf('save_window_session')).toHaveLength(1));
    expect(host.callsOf('save_window_session')[0]).toMatchObject({
      label: 'main',
      state: { view: 'terminal', tabs: [{ terminalId: 'term_1' }] },
    });
    expect(hook.result.current.settled).toBe(true);
  });

  it('starts saving at once when nothing is restored, and sends output only while that setting is on', async () => {
    const { hook, inputs } = mount({ restoreOutput: false });
    await act(async () => answer({ restore: false, notice: null, otherWindows: 0, state: null, savedAt: null }));
    await waitFor(() => expect(host.callsOf('save_window_session')).toHaveLength(1));
    expect(host.callsOf('open_restored_windows')).toEqual([]);
    await act(() => hook.result.current.flush());
    expect(host.callsOf('save_terminal_output')).toEqual([]);
    hook.rerender({ ...inputs, restoreOutput: true });
    await act(() => hook.result.current.flush());
    expect(host.callsOf('save_terminal_output')).toEqual([{ terminalId: 'term_1', output: 'output' }]);
  });

  it('shows why the last session did not come back', async () => {
    const { hook } = mount();
    const notice = { kind: 'unreadable' as const, keptAs: '/s/session.json.unreadable-1', detail: 'not JSON' };
    await act(async () => answer({ restore: false, notice, otherWindows: 0, state: null, savedAt: null }));
    expect(hook.result.current.notice).toEqual(notice);
    act(() => hook.result.current.dismissNotice());
    expect(hook.result.current.notice).toBeNull();
  });
});
