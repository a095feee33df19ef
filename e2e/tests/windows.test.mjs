import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitFor } from '../lib/app.mjs';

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
