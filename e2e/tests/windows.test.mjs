import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitFor } from '../lib/app.mjs';
import { processNames, processTree } from '../lib/processes.mjs';

// The tabs of the window's terminal workspace as [terminal id, name] pairs. A hand-over to a new
// window is checked through what its page shows, since the page is its first listener.
function tabs(app) {
  return app.run(
    `return [...document.querySelectorAll('.terminal-tab[data-tab-id]')]
       .map((tab) => [tab.dataset.tabId, tab.querySelector('.terminal-tab-name').textContent])`,
  );
}

describe('windows and terminal hand-over', () => {
  let app;
  before(async () => (app = await launchApp()));
  after(async () => app?.close());

  it('opens window-2 with its title, and list_windows lists both', async () => {
    assert.deepEqual(await app.invoke('open_new_window'), { ok: true, value: null });
    const windows = await waitFor(async () => {
      const r = await app.invoke('list_windows');
      return r.value.length === 2 && r.value;
    }, 'two windows');
    // Each title is the host's until the window's page sets its own ("Brindlewick" with no project).
    assert.deepEqual(
      windows.map(([label]) => label),
      ['main', 'window-2'],
    );
    assert.match(windows[0][1], /^Brindlewick( 1)?$/);
    assert.match(windows[1][1], /^Brindlewick( 2)?$/);
    await app.switchToLabel('window-2');
    await app.waitForPage();
    // The page's own title wins over the initial one.
    await app.run('return bw.shell("window.setTitle", { title: "Brindlewick — demo" })');
    assert.deepEqual((await app.invoke('list_windows')).value[1], ['window-2', 'Brindlewick — demo']);
    await app.switchToLabel('main');
  });

  it('hands a terminal to a new window, which shows it once its page is up', async () => {
    assert.deepEqual(await app.invoke('open_new_window_with_terminal', { terminalId: 'term_1_abcd', terminalName: 'Server "dev"' }), {
      ok: true,
      value: null,
    });
    await app.switchToLabel('window-3');
    await waitFor(async () => (await tabs(app)).length === 1, 'the hand-over in window-3');
    assert.deepEqual(await tabs(app), [['term_1_abcd', 'Server "dev"']]);
  });

  it('hands a terminal to an existing window, and nobody else sees it', async () => {
    for (const label of ['window-2', 'main']) {
      await app.switchToLabel(label);
      await app.run(`window.__adopted = []; bw.listen('adopt-terminal', (p) => window.__adopted.push(p));`);
    }
    assert.deepEqual(
      await app.invoke('send_terminal_to_window', { terminalId: 'term_2_efgh', terminalName: 'Logs', targetWindow: 'window-2' }),
      { ok: true, value: null },
    );
    // A label that belongs to no window is an error, so that the sending window keeps its tab.
    assert.deepEqual(await app.invoke('send_terminal_to_window', { terminalId: 'x', terminalName: 'y', targetWindow: 'window-99' }), {
      ok: false,
      error: 'there is no window labelled window-99',
    });
    await app.switchToLabel('window-2');
    await waitFor(() => app.run('return window.__adopted.length > 0'), 'the hand-over in window-2');
    assert.deepEqual(await app.run('return window.__adopted'), ['{"id":"term_2_efgh","name":"Logs"}']);
    await app.switchToLabel('main');
    assert.deepEqual(await app.run('return window.__adopted'), []);
  });

  it('keeps a hand-over for a window whose page is not listening yet', async () => {
    await app.switchToLabel('main');
    // The event is sent the moment the window exists, long before its page has loaded.
    await app.run(`await bw.invoke('open_new_window');
      await bw.invoke('send_terminal_to_window', { terminalId: 'term_3_ijkl', terminalName: 'Early', targetWindow: 'window-4' });`);
    await app.switchToLabel('window-4');
    await waitFor(async () => (await tabs(app)).length === 1, 'the early hand-over in window-4');
    assert.deepEqual(await tabs(app), [['term_3_ijkl', 'Early']]);
  });

  it('announces a project save to every window with the exact path', async () => {
    const projectPath = `${app.dir}/projects/Mein Projekt/`;
    const labels = ['main', 'window-2', 'window-3', 'window-4'];
    for (const label of labels) {
      await app.switchToLabel(label);
      await app.run(`window.__saves = []; bw.listen('project-data-changed', (p) => window.__saves.push(p));`);
    }
    assert.deepEqual(await app.invoke('save_project_data', { projectPath, data: '{}' }), { ok: true, value: null });
    for (const label of labels) {
      await app.switchToLabel(label);
      await waitFor(() => app.run('return window.__saves.length > 0'), `the save event in ${label}`);
      assert.deepEqual(await app.run('return window.__saves'), [projectPath]);
    }
  });
});

describe('windows sharing one web process', () => {
  let app;
  before(async () => (app = await launchApp({ env: { BRINDLEWICK_STARTUP_LOG: '1' }, captureStderr: true })));
  after(async () => app?.close());

  // The web processes among the app's descendants.
  const webProcesses = () => processTree(app.appPid()).filter((pid) => processNames([pid])[0]?.startsWith('WebKitWebProc'));
  // How often each window's page has reported in and had its app shell mount (the host logs both
  // only after the call passed the page, token and window-label checks).
  const starts = (label, step) => app.stderrLines.filter((line) => line.startsWith(`brindlewick: startup ${label} ${step} `)).length;

  it('runs a second window in the first one’s web process, and reloads both when it ends', async () => {
    await app.invoke('open_new_window');
    await app.switchToLabel('window-2');
    await app.waitForPage();
    assert.equal(await app.run('return bw.label'), 'window-2');
    const shared = webProcesses();
    assert.equal(shared.length, 1);

    const mountedBefore = { main: starts('main', 'window.interceptClose'), 'window-2': starts('window-2', 'window.interceptClose') };
    assert.deepEqual(mountedBefore, { main: 1, 'window-2': 1 });
    // A crash takes every window's page down with it; each is reloaded and reports in as its own
    // window again. (The automation session ends with the page, so the host's log tells.)
    process.kill(shared[0], 'SIGKILL');
    await waitFor(
      () => ['main', 'window-2'].every((label) => starts(label, 'webview.ready') === 2 && starts(label, 'window.interceptClose') === 2),
      'both pages to be reloaded and mount again',
      30000,
    );
    for (const label of ['main', 'window-2'])
      assert.ok(app.stderrLines.includes(`brindlewick: the page of ${label} ended (crashed); reloading it`), label);
  });
});
