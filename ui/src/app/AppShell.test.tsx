import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { forwardRef, useContext, useEffect, useImperativeHandle } from 'react';
import { settingsDocument } from '../shell/settings/settingsDocument';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { ProjectStore } from '../project';
import { TerminalActivityContext } from '../terminal/activity/activityContext';
import type { AdoptionQueue } from '../terminal/adoptions';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';
import { AppShell } from './AppShell';
import { QUERY_DELAY_MS } from './search/SearchPalette';

// The views arrive as in the app, each module when first shown; on a busy machine that can take
// longer than the testing library's one second or the runner's five for a test.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

// The terminal workspace is another part's; here it is a stand-in that records what the shell asks of
// it. It holds one tab, "t1", shown, and tells the activity store so, as the real tab strip does.
const handleCalls: string[] = [];
vi.mock('../terminal/TerminalWorkspace', () => ({
  TerminalWorkspace: forwardRef<
    TerminalWorkspaceHandle,
    { cwd?: string | null; voice?: { transcript: string; clearTranscript(): void }; adoptions?: AdoptionQueue }
  >(function FakeWorkspace(props, ref) {
    // Like the real workspace, it types every transcript it is given.
    const transcript = props.voice?.transcript;
    const activity = useContext(TerminalActivityContext);
    useEffect(() => {
      activity?.setTabs([{ id: 't1', name: 'Terminal 1' }]);
      activity?.setShown(['t1']);
    }, [activity]);
    useEffect(() => props.adoptions?.take((adoption) => handleCalls.push(`adopt:${adoption.id}`)), [props.adoptions]);
    useEffect(() => {
      if (!transcript) return;
      handleCalls.push(`typed:${transcript}`);
      props.voice?.clearTranscript();
    }, [transcript]);
    useImperativeHandle(ref, () => {
      const record =
        (name: string) =>
        (...args: unknown[]) =>
          void handleCalls.push([name, ...args].join(':'));
      return {
        addTab: record('addTab'),
        closeActiveTab: record('closeActiveTab'),
        switchToTab: record('switchToTab'),
        revealTab: record('revealTab'),
        splitActivePane: record('splitActivePane'),
        closeSplitPane: record('closeSplitPane'),
        writeToActiveTerminal: (text: string) => {
          record('writeToActiveTerminal')(text);
          return 't1';
        },
        writeToTerminal: (id: string, text: string) => {
          record('writeToTerminal')(id, text);
          return true;
        },
        focusedTerminal: () => ({ id: 't1', name: 'Terminal 1' }),
        whenReady: async () => true,
        openTab: async () => {
          record('openTab')();
          return 't2';
        },
        // Terminal 1 printed "zebra" once.
        searchAllTerminals: (query: string) =>
          'zebra'.includes(query) ? [{ tabId: 't1', tabName: 'Terminal 1', matches: [{ line: 'zebra', lineNumber: 0 }] }] : [],
        focusTerminalAndSearch: record('focusTerminalAndSearch'),
        clearAllSearchHighlights: record('clearAllSearchHighlights'),
        searchActiveTerminal: record('searchActiveTerminal'),
        getActiveTerminalMatchCount: (query: string) => ('zebra'.includes(query) ? 1 : 0),
        savedWorkspace: () => ({ tabs: [], activeTab: null, layout: { split: null, focusedPane: 0 }, closedTabs: [] }),
        subscribeSaved: () => () => {},
        takeOutputs: () => [],
        restoreTabs: record('restoreTabs'),
        reopenClosedTab: () => (record('reopenClosedTab')(), false),
      };
    });
    return <div data-testid="workspace" data-cwd={props.cwd ?? ''} />;
  }),
}));

let fake: FakeProjectHost;
let store: ProjectStore;
let restore = () => {};
let dialogAnswers: (string | null)[] = [];
/** Whether the host finds the coding agents' programs. */
let agentsInstalled = true;

beforeEach(() => {
  handleCalls.length = 0;
  agentsInstalled = true;
  fake = new FakeProjectHost();
  dialogAnswers = [];
  fake.host
    .handle('write_zephra_status', () => null)
    .handle('open_new_window', () => null)
    .handle('exit_app', () => new Promise(() => {}))
    .handle('start_voice_recognition', () => null)
    // The workspace's one tab, t1, sits at its shell's prompt.
    .handle('get_terminal_activity', () => [{ id: 't1', state: 'idle', program: null, exitStatus: null, busyMs: 0 }])
    .handle('check_tool_installed', () => agentsInstalled)
    .handleShell('dialog.open', () => dialogAnswers.shift() ?? null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
});
afterEach(async () => {
  cleanup();
  await store.flush();
  await settingsDocument.idle();
  restore();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function boot(projects?: { id: string; name: string; path: string; favorite?: boolean }[]) {
  if (projects) fake.settingsText = JSON.stringify({ projects });
  restore = fake.install();
  store = new ProjectStore();
  render(<AppShell createStore={() => store} />);
}

const shellCalls = (operation: string) => fake.host.shellCalls.filter((c) => c.command === operation).map((c) => c.args);
const titles = () => shellCalls('window.setTitle').map((args) => args.title);

describe('first start', () => {
  it('shows the welcome screen; the project button opens the folder chooser at once', async () => {
    boot();
    await screen.findByTestId('welcome');
    expect(fake.host.callsOf('write_zephra_status')).toHaveLength(1);
    // The terminal workspace is loaded only once a project is open.
    expect(screen.queryByTestId('workspace')).toBeNull();
    const button = screen.getByTestId('project-button');
    expect(button.textContent).toBe('Open Project...');
    expect(button.title).toBe('Open Project');

    dialogAnswers = ['/home/u/code/my-app///'];
    fireEvent.click(button);
    await waitFor(() => expect(screen.getByTestId('project-button').textContent).toBe('my-app'));
    expect(shellCalls('dialog.open')[0]).toMatchObject({ directory: true, multiple: false, title: 'Select project folder' });
    expect(screen.queryByTestId('welcome')).toBeNull();
    expect((await screen.findByTestId('workspace')).dataset.cwd).toBe('/home/u/code/my-app///');
    await waitFor(() => expect(titles().at(-1)).toBe('Brindlewick — my-app'));
    expect(titles()[0]).toBe('Brindlewick');
  });
});

describe('terminals handed to a window without a project', () => {
  it('loads the workspace for them, in the order they came, behind the welcome screen', async () => {
    boot();
    await screen.findByTestId('welcome');
    act(() => {
      fake.host.emit('adopt-terminal', '{"id":"term_1_a","name":"Logs"}');
      fake.host.emit('adopt-terminal', 'not json');
      fake.host.emit('adopt-terminal', '{"id":"term_2_b","name":"Server"}');
    });
    await screen.findByTestId('workspace');
    await waitFor(() => expect(handleCalls).toEqual(['adopt:term_1_a', 'adopt:term_2_b']));
    expect(screen.getByTestId('welcome')).toBeTruthy();
    act(() => fake.host.emit('adopt-terminal', '{"id":"term_3_c","name":"Late"}'));
    expect(handleCalls).toEqual(['adopt:term_1_a', 'adopt:term_2_b', 'adopt:term_3_c']);
  });
});

describe('the project picker', () => {
  const projects = [
    { id: 'a', name: 'alpha', path: '/p/alpha' },
    { id: 'b', name: 'beta', path: '/p/beta' },
  ];

  it('opens by itself once; starring moves a row to the favourites while it stays open', async () => {
    boot(projects);
    const picker = await screen.findByTestId('project-picker');
    expect(within(picker).getByTestId('picker-projects').textContent).toContain('alpha');
    expect(within(picker).queryByTestId('picker-favorites')).toBeNull();

    fireEvent.click(within(picker).getAllByTestId('picker-star')[1]);
    const favorites = within(screen.getByTestId('project-picker')).getByTestId('picker-favorites');
    expect(within(favorites).getByTestId('picker-row').dataset.path).toBe('/p/beta');
    expect(within(favorites).getByTestId('picker-star').title).toBe('Remove from favorites');

    // A click outside closes it, and it does not come back by itself.
    fireEvent.mouseDown(document.querySelector('.modal-backdrop')!);
    expect(screen.queryByTestId('project-picker')).toBeNull();
    fireEvent.click(screen.getByTestId('nav-terminal'));
    expect(screen.queryByTestId('project-picker')).toBeNull();
  });

  it('activates an existing entry for a folder chosen again, and removing the active project leaves the empty state', async () => {
    boot(projects);
    await screen.findByTestId('project-picker');
    dialogAnswers = ['/p/beta'];
    fireEvent.click(screen.getByTestId('picker-open-folder'));
    await waitFor(() => expect(screen.getByTestId('project-button').textContent).toBe('beta'));
    expect(fake.host.callsOf('init_project_dir')).toEqual([]);

    fireEvent.click(screen.getByTestId('project-button'));
    const rows = within(screen.getByTestId('project-picker')).getAllByTestId('picker-row');
    const active = rows.find((row) => row.classList.contains('active'))!;
    expect(active.dataset.path).toBe('/p/beta');
    fireEvent.click(within(active).getByTestId('picker-remove'));
    fireEvent.click(screen.getByTestId('picker-cancel'));
    fireEvent.click(screen.getByTestId('nav-tasks'));
    expect(screen.getByTestId('empty-state')).toBeTruthy();
    expect(screen.getByTestId('project-button').textContent).toBe('Open Project...');
  });
});

describe('quitting', () => {
  it('ends the application at once without a project', async () => {
    boot();
    await screen.findByTestId('welcome');
    await act(async () => fake.host.emit('close-requested', 'main'));
    await waitFor(() => expect(fake.host.callsOf('exit_app')).toHaveLength(1));
    expect(shellCalls('window.close')).toEqual([]);
  });

  it('asks first while a project is open, and writes pending changes before ending', async () => {
    boot([{ id: 'a', name: 'alpha', path: '/p/alpha' }]);
    fireEvent.click(within(await screen.findByTestId('project-picker')).getByTestId('picker-row'));
    await waitFor(() => expect(screen.getByTestId('project-button').textContent).toBe('alpha'));
    await act(async () => fake.host.emit('close-requested', 'main'));
    fireEvent.click(await screen.findByTestId('close-cancel'));
    expect(screen.queryByTestId('close-confirm')).toBeNull();

    await act(async () => fake.host.emit('close-requested', 'main'));
    fireEvent.click(await screen.findByTestId('close-confirm-quit'));
    await waitFor(() => expect(fake.host.callsOf('exit_app')).toHaveLength(1));
    // The list change of the activation (lastOpenedAt) was still pending and is written first.
    const saved = JSON.parse(fake.settingsText!) as { projects: { lastOpenedAt?: string }[] };
    expect(saved.projects[0].lastOpenedAt).toBeTruthy();
    const order = fake.host.calls.map((call) => call.command);
    expect(order.lastIndexOf('save_app_settings')).toBeLessThan(order.indexOf('exit_app'));
  });
});

describe('keyboard shortcuts', () => {
  it('drive the terminal workspace from every view with the Linux keys, open windows and collapse the sidebar', async () => {
    boot();
    await screen.findByTestId('welcome');
    fireEvent.click(screen.getByTestId('nav-settings'));
    const key = (key: string, mods: Record<string, unknown> = {}) => fireEvent.keyDown(window, { key, ...mods });
    const ctrlShift = { ctrlKey: true, shiftKey: true };
    key('T', ctrlShift);
    key('W', ctrlShift);
    key('E', ctrlShift);
    key('O', ctrlShift);
    key('3', { altKey: true, code: 'Digit3' });
    expect(handleCalls).toEqual(['addTab', 'closeActiveTab', 'splitActivePane:vertical', 'splitActivePane:horizontal', 'switchToTab:2']);

    key('n', { ctrlKey: true });
    key('N', ctrlShift);
    await waitFor(() => expect(fake.host.callsOf('open_new_window')).toHaveLength(1));

    key('|', { ...ctrlShift, code: 'Backslash' });
    expect(screen.getByTestId('sidebar').classList.contains('collapsed')).toBe(true);

    key(' ', { ...ctrlShift, code: 'Space' });
    await waitFor(() => expect(fake.host.callsOf('start_voice_recognition')).toHaveLength(1));
  });

  it('leave plain Ctrl+letter and Ctrl+Space to the terminal or field that has the focus', async () => {
    boot();
    await screen.findByTestId('welcome');
    const field = document.createElement('textarea');
    document.body.appendChild(field);
    field.focus();
    for (const [key, code] of [
      ['w', 'KeyW'],
      ['d', 'KeyD'],
      ['t', 'KeyT'],
      ['1', 'Digit1'],
      [' ', 'Space'],
    ]) {
      const event = new KeyboardEvent('keydown', { key, code, ctrlKey: true, bubbles: true, cancelable: true });
      field.dispatchEvent(event);
      expect(event.defaultPrevented, `Ctrl+${key}`).toBe(false);
    }
    expect(handleCalls).toEqual([]);
    field.remove();
  });
});

describe('the tool sidebar', () => {
  it("opens the side panels and the assistant in each other's place, pinned when the other was pinned", async () => {
    boot([{ id: 'a', name: 'alpha', path: '/p/alpha' }]);
    fireEvent.mouseDown((await screen.findByTestId('project-picker')).parentElement!);
    expect(screen.getByTestId('tool-docs')).toHaveProperty('disabled', true);
    act(() => store.setActiveProjectId('a'));

    fireEvent.click(screen.getByTestId('tool-docs'));
    expect(screen.getByTestId('side-panel').className).toContain('floating');
    fireEvent.click(await within(screen.getByTestId('side-panel')).findByTitle('Pin'));
    expect(screen.getByTestId('side-panel').className).toContain('pinned');

    fireEvent.click(screen.getByTestId('tool-assistant'));
    expect(screen.queryByTestId('side-panel')).toBeNull();
    expect(screen.getByTestId('assistant-dock').dataset.mode).toBe('pinned');
    expect((await screen.findByTestId('assistant-context')).textContent).toBe('Terminal');

    fireEvent.click(screen.getByTestId('tool-tasks'));
    expect(screen.getByTestId('side-panel').className).toContain('pinned');
    expect(screen.getByTestId('assistant-panel').hidden).toBe(true);
  });
});

describe('the Tasks view in the shell', () => {
  const project = { id: 'app', name: 'app', path: '/work/app' };
  const say = async (text: string) => {
    fake.host.handle('stop_voice_recognition', () => text);
    const key = () => fireEvent.keyDown(window, { key: ' ', ctrlKey: true, shiftKey: true, code: 'Space' });
    const stops = fake.host.callsOf('stop_voice_recognition').length;
    await act(async () => key());
    await act(async () => key());
    await waitFor(() => expect(fake.host.callsOf('stop_voice_recognition')).toHaveLength(stops + 1));
    await act(async () => {});
  };

  it('delegates an item: the terminal shows, the agent starts there with the prompt, the item goes in progress', async () => {
    fake.files.set('/work/app', JSON.stringify({ phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }], items: [], notes: [] }));
    fake.host.handle('detect_tech_stack', () => '{}');
    boot([project]);
    await screen.findByTestId('project-picker');
    fireEvent.click(screen.getByText('/work/app'));
    fireEvent.click(screen.getByTestId('nav-tasks'));
    const board = await screen.findByTestId('view-tasks');
    fireEvent.click(await within(board).findByTestId('add-item'));
    fireEvent.change(within(board).getByTestId('add-item-title'), { target: { value: "Bob's login" } });
    fireEvent.keyDown(within(board).getByTestId('add-item-title'), { key: 'Enter' });

    // A transcript while the board is current goes into its open field, never into the hidden terminal.
    await say('with tokens');
    expect(within(board).getByTestId('add-item-title')).toHaveProperty('value', 'with tokens.');
    fireEvent.keyDown(within(board).getByTestId('add-item-title'), { key: 'Escape' });
    // With no field open it goes nowhere.
    await say('lost words');
    await waitFor(() => expect(store.getSnapshot().activeProject?.items).toHaveLength(1));
    expect(handleCalls.filter((call) => call.startsWith('typed'))).toEqual([]);

    fireEvent.click(within(board).getByTestId('item-expand'));
    await act(async () => fireEvent.click(within(board).getByTestId('delegate-item')));
    await waitFor(() => expect(handleCalls.some((call) => call.startsWith('writeToTerminal:'))).toBe(true));
    expect(screen.getByTestId('main').dataset.view).toBe('terminal');
    const typed = handleCalls.find((call) => call.startsWith('writeToTerminal:'))!;
    expect(typed.startsWith("writeToTerminal:t1:cd '/work/app' && claude 'I am working on the project")).toBe(true);
    expect(typed).toContain("## Task: Bob'\\''s login");
    expect(typed.endsWith("'\n")).toBe(true);
    expect(store.getSnapshot().activeProject?.items[0].status).toBe('in_progress');

    // In the terminal view the terminal is the place.
    await say('ls');
    expect(handleCalls.filter((call) => call.startsWith('typed'))).toEqual(['typed:ls.']);
  });

  it("offers to restore this window's data when an agent breaks project.json", async () => {
    fake.files.set('/work/app', JSON.stringify({ phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }], items: [], notes: [] }));
    boot([project]);
    await screen.findByTestId('project-picker');
    fireEvent.click(screen.getByText('/work/app'));
    fireEvent.click(screen.getByTestId('nav-tasks'));
    await screen.findByTestId('view-tasks');
    await act(async () => fake.writeFromOutside('/work/app', '{"phases": ['));
    const notice = await screen.findByTestId('data-notice');
    expect(screen.queryByTestId('view-tasks')).toBeNull();
    await act(async () => fireEvent.click(within(notice).getByTestId('data-notice-restore')));
    await screen.findByTestId('view-tasks');
    expect(fake.backups.get('/work/app/project.backup-1.json')).toBe('{"phases": [');
    expect(fake.document('/work/app').phases).toEqual([{ id: 'p1', name: 'MVP', order: 0, description: '' }]);
  });
});

describe('terminal activity in the shell', () => {
  const project = { id: 'app', name: 'app', path: '/work/app' };
  const activity = (state: string, busyMs = 0) =>
    act(() => fake.host.emit('terminal-activity', JSON.stringify({ id: 't1', state, program: 'agent', exitStatus: null, busyMs })));
  const setFocus = (focused: boolean) => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
    act(() => void window.dispatchEvent(new Event(focused ? 'focus' : 'blur')));
  };
  const login = { id: 'i1', title: 'Login', description: '', type: 'task', priority: 'high', tags: [], phase: 'p1', status: 'open' };
  const openProject = async () => {
    const phases = [{ id: 'p1', name: 'MVP', order: 0, description: '' }];
    fake.files.set('/work/app', JSON.stringify({ phases, items: [{ ...login, createdAt: '', updatedAt: '' }], notes: [] }));
    boot([project]);
    await screen.findByTestId('project-picker');
    fireEvent.click(screen.getByText('/work/app'));
    await waitFor(() => expect(titles().at(-1)).toBe('Brindlewick — app'));
  };

  it('counts the waiting terminal in the title, notifies while the window is elsewhere, and shows the tab when the notice is clicked', async () => {
    await openProject();
    setFocus(false);
    await activity('running');
    await activity('waiting', 8000);
    await waitFor(() => expect(titles().at(-1)).toBe('Brindlewick — app — 1 waiting'));
    expect(shellCalls('notification.show')).toEqual([{ terminalId: 't1', title: 'agent is waiting for you', body: 'Terminal 1' }]);

    fireEvent.click(screen.getByTestId('nav-tasks'));
    await act(async () => fake.host.emit('notification-activated', 't1'));
    expect(screen.getByTestId('main').dataset.view).toBe('terminal');
    expect(handleCalls).toContain('revealTab:t1');

    // Answered: the count goes; a short command later raises nothing.
    setFocus(true);
    await activity('running');
    await waitFor(() => expect(titles().at(-1)).toBe('Brindlewick — app'));
    setFocus(false);
    await activity('done', 200);
    expect(shellCalls('notification.show')).toHaveLength(1);
  });

  it('raises nothing with notifications turned off, and none for the terminal the user looks at', async () => {
    await openProject();
    setFocus(true);
    await activity('running');
    await activity('waiting', 8000);
    await waitFor(() => expect(titles().at(-1)).toBe('Brindlewick — app — 1 waiting'));
    await activity('running');
    act(() => fireEvent.click(screen.getByTestId('nav-settings')));
    await activity('waiting', 8000); // the terminal view is not up: nobody looks
    expect(shellCalls('notification.show')).toHaveLength(1);

    await activity('running');
    fireEvent.click(await waitFor(() => document.querySelector('[data-section="terminal"]')!));
    fireEvent.click(await screen.findByTestId('settings-terminal-notifications'));
    setFocus(false);
    await activity('waiting', 8000);
    expect(shellCalls('notification.show')).toHaveLength(1);
  });

  it('says where the user clicked that no agent is found, and types and changes nothing', async () => {
    fake.host.handle('detect_tech_stack', () => '{}');
    agentsInstalled = false;
    await openProject();
    fireEvent.click(screen.getByTestId('nav-tasks'));
    const board = await screen.findByTestId('view-tasks');
    fireEvent.click(await within(board).findByTestId('item-expand'));
    await act(async () => fireEvent.click(within(board).getByTestId('delegate-item')));
    expect((await within(board).findByTestId('delegate-notice')).textContent).toBe('Choose a coding agent in Settings → Integrations');

    fireEvent.click(screen.getByTestId('tool-tasks'));
    const panel = await screen.findByTestId('tasks-side-panel');
    await act(async () => fireEvent.click(await within(panel).findByTestId('panel-delegate-phase')));
    expect((await within(panel).findByTestId('panel-delegate-notice')).textContent).toBe(
      'Choose a coding agent in Settings → Integrations',
    );

    expect(screen.getByTestId('main').dataset.view).toBe('tasks');
    expect(handleCalls.filter((call) => /^(write|openTab)/.test(call))).toEqual([]);
    expect(store.getSnapshot().activeProject?.items[0].status).toBe('open');
  });

  it('shows a delegated item as "agent waiting" in the Tasks side panel while its terminal waits', async () => {
    fake.host.handle('detect_tech_stack', () => '{}');
    await openProject();
    fireEvent.click(screen.getByTestId('tool-tasks'));
    const panel = await screen.findByTestId('tasks-side-panel');
    await act(async () => fireEvent.click(await within(panel).findByTestId('panel-delegate-item')));
    await waitFor(() => expect(handleCalls.some((call) => call.startsWith('writeToTerminal:t1:'))).toBe(true));

    expect(within(panel).queryByTestId('panel-agent-waiting')).toBeNull();
    await activity('waiting', 8000);
    expect((await within(panel).findByTestId('panel-agent-waiting')).textContent).toBe('agent waiting');
    await activity('running');
    await waitFor(() => expect(within(panel).queryByTestId('panel-agent-waiting')).toBeNull());
  });
});

describe('going to a search result', () => {
  const project = { id: 'zoo', name: 'Zoo', path: '/work/zoo' };
  const stamp = '2026-01-01T00:00:00.000Z';
  const animals = { id: 'n1', title: 'Animals', content: 'The quagga is extinct.\nA second Quagga line.\n', tags: [], category: 'notes' };
  const shipIt = {
    id: 'i1',
    title: 'Ship the mvp',
    description: '',
    type: 'task',
    priority: 'high',
    tags: [],
    phase: 'p1',
    status: 'open',
  };
  const editor = () => document.querySelector<HTMLTextAreaElement>('[data-testid="view-docs"] textarea[data-testid="docs-textarea"]');
  const selected = () => {
    const field = editor();
    return field && document.activeElement === field ? [field.selectionStart, field.selectionEnd] : window.getSelection()?.toString();
  };
  afterEach(() => vi.useRealTimers());
  /** Waits for `check` to pass while only promises and React's own work run: no timer fires. */
  const untilTimeless = async (check: () => void) => {
    const deadline = performance.now() + 8000;
    for (;;) {
      try {
        return check();
      } catch (error) {
        if (performance.now() > deadline) throw error;
      }
      await act(() => new Promise((resolve) => setImmediate(resolve)));
    }
  };

  // From the chosen result on, time stands still: the view, the find bar and the first match come
  // because each says it is shown, never after a wait.
  it.each([
    {
      query: 'zebra',
      row: 'terminal:Terminal 1',
      view: 'terminal',
      count: '1 match',
      selection: '',
      calls: ['focusTerminalAndSearch:t1:zebra'],
    },
    { query: 'quagga', row: 'note:Animals', view: 'docs', count: '2 matches', selection: [4, 10], calls: [] },
    { query: 'mvp', row: 'phase:MVP', view: 'tasks', count: '2 matches', selection: 'MVP', calls: [] },
  ])('shows the $view view with the find bar on "$query"', async ({ query, row, view, count, selection, calls }) => {
    fake.files.set(
      '/work/zoo',
      JSON.stringify({
        phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
        items: [{ ...shipIt, createdAt: stamp, updatedAt: stamp }],
        notes: [{ ...animals, createdAt: stamp, updatedAt: stamp }],
      }),
    );
    // The page lays the editor out (the find bar steps in the editor only when it is on screen).
    vi.spyOn(HTMLTextAreaElement.prototype, 'getClientRects').mockReturnValue([new DOMRect(0, 0, 100, 100)] as unknown as DOMRectList);
    boot([project]);
    fireEvent.click(within(await screen.findByTestId('project-picker')).getByTestId('picker-row'));
    await screen.findByTestId('workspace');
    // The tab "Terminal 1" is shown in another view's place, so the terminal must come forward too.
    fireEvent.click(screen.getByTestId(view === 'terminal' ? 'nav-settings' : 'nav-terminal'));

    fireEvent.keyDown(window, { key: 'F', ctrlKey: true, shiftKey: true, code: 'KeyF' });
    const input = await screen.findByTestId('palette-input');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    fireEvent.change(input, { target: { value: query } });
    act(() => vi.advanceTimersByTime(QUERY_DELAY_MS));
    const rows = () =>
      screen.getAllByTestId('palette-row').map((each) => `${each.dataset.type}:${each.querySelector('.palette-title')!.textContent}`);
    expect(rows()).toContain(row);
    fireEvent.click(screen.getAllByTestId('palette-row')[rows().indexOf(row)]);

    expect(screen.queryByTestId('palette-input')).toBeNull();
    expect(screen.getByTestId('main').dataset.view).toBe(view);
    await untilTimeless(() => expect(screen.getByTestId('find-bar-count').textContent).toBe(count));
    expect(screen.getByTestId<HTMLInputElement>('find-bar-input').value).toBe(query);
    await untilTimeless(() => expect(selected()).toEqual(selection));
    if (view === 'terminal') expect(document.activeElement).toBe(screen.getByTestId('find-bar-input'));
    expect(handleCalls.filter((call) => call.startsWith('focusTerminalAndSearch'))).toEqual(calls);
  });
});
