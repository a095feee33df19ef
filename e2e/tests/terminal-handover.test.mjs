import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, waitFor } from '../lib/app.mjs';
import { clickMenuEntry, newTab, openProject, openTabMenu, paneText, runIn, tabIds, tabNames, waitForScreen } from './terminal-helpers.mjs';

/** The tab with this id in the current window, once its shell has answered on screen. */
async function adopted(app, id, pattern = /\S/) {
  await waitFor(async () => (await tabIds(app)).includes(id), `tab ${id} in this window`);
  return waitForScreen(app, id, pattern);
}

const dragScript = fileURLToPath(new URL('../lib/pointer-drag.py', import.meta.url));

/** A drag with the real pointer in the window titled `title`, from one point to another (window coordinates). */
function drag(title, x1, y1, x2, y2) {
  execFileSync('/usr/bin/python3', [dragScript, title, ...[x1, y1, x2, y2].map(String)]);
}

const ticks = (text) => [...text.matchAll(/^tick-(\d+)$/gm)].map((m) => Number(m[1]));

// A terminal moves between windows with its shell still running: same process, folder and history.
describe('moving terminals between windows', () => {
  let app;
  let folder;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "bw-handover-a folder's name-"));
    app = await launchApp({ env: { SHELL: '/bin/bash' }, dialogAnswers: [folder] });
    // With a project in the list, every window shows its terminal view.
    await openProject(app, path.basename(folder));
  });
  after(async () => {
    await app?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it('moves a tab to a new window from its menu, keeping the shell, its folder and its history', async () => {
    const id = await newTab(app);
    await runIn(app, id, `cd / && cd "${folder}" && echo history-marker-77`, /^history-marker-77$/m);
    const [, pid] = await runIn(app, id, 'echo pid-$$', /^pid-(\d+)$/m);
    assert.deepEqual(await openTabMenu(app, id), ['Rename', 'Move to new window', 'Close']);
    await clickMenuEntry(app, 'Move to new window');
    await waitFor(async () => (await tabIds(app)).length === 0, 'the tab to leave');

    await app.switchToLabel('window-2');
    await adopted(app, id);
    assert.deepEqual(await tabNames(app), ['Terminal 1']);
    await runIn(app, id, 'echo same-$$ in-$PWD', new RegExp(`^same-${pid} in-${folder}$`, 'm'));
    await runIn(app, id, `history | awk '/echo history-marker-77$/ { n++ } END { print "seen-" n }'`, /^seen-1$/m);

    // The sending window shows no trace of it.
    await app.switchToLabel('main');
    assert.deepEqual(await tabIds(app), []);
  });

  it('shows output printed during a move to an existing window in the receiving window', async () => {
    await app.switchToLabel('main');
    const id = await newTab(app);
    await app.run(`document.querySelector('.terminal-pane[data-terminal-id="${id}"] .xterm-helper-textarea').focus()`);
    await runIn(app, id, 'for i in $(seq 1 300); do echo tick-$i; sleep 0.02; done; echo loop-done', /^tick-20$/m);
    const entries = await openTabMenu(app, id);
    const target = entries.find((entry) => entry.startsWith('→ '));
    assert.ok(target, `an entry for window-2 in ${entries}`);
    const seenHere = Math.max(...ticks(await paneText(app, id)));
    await clickMenuEntry(app, target);
    await waitFor(async () => (await tabIds(app)).length === 0, 'the tab to leave');
    assert.ok(seenHere < 300, 'the loop was still running when the tab left');

    // Everything the receiving window shows was printed after the sending window had last read.
    await app.switchToLabel('window-2');
    await adopted(app, id, /^tick-\d+$/m);
    const first = ticks(await paneText(app, id));
    assert.ok(first[0] > seenHere, `window-2 starts at tick ${first[0]}, main had shown ${seenHere}`);
    // The loop takes some seconds, longer on a busy machine.
    await waitForScreen(app, id, /^tick-300\nloop-done$/m, 'the end of the loop', 60000);
  });

  it('adds no second tab for a terminal the window already shows', async () => {
    await app.switchToLabel('window-2');
    const before = await tabIds(app);
    // Hand-overs arrive in order: once the second one shows, the first has been handled.
    await app.run(
      `await bw.invoke('send_terminal_to_window', { terminalId: arguments[0], terminalName: 'Renamed', targetWindow: 'window-2' });
       await bw.invoke('send_terminal_to_window', { terminalId: 'term_1_late', terminalName: 'Late', targetWindow: 'window-2' });`,
      before[0],
    );
    await waitFor(async () => (await tabIds(app)).includes('term_1_late'), 'the later hand-over');
    assert.deepEqual(await tabIds(app), [...before, 'term_1_late']);
    const names = await tabNames(app);
    assert.equal(names[0], 'Terminal 1');
    assert.equal(names.includes('Renamed'), false);
  });

  it('reorders tabs dragged with the real pointer, and moves a tab dropped beyond the window into a new window', async () => {
    await app.switchToLabel('main');
    const first = await newTab(app);
    const [, pid] = await runIn(app, first, 'echo pid-$$', /^pid-(\d+)$/m);
    const second = await newTab(app);
    const box = (id) =>
      app.run(
        `const b = document.querySelector('.terminal-tab[data-tab-id="' + arguments[0] + '"]').getBoundingClientRect();
         return { left: Math.round(b.left), right: Math.round(b.right), y: Math.round(b.top + b.height / 2), width: innerWidth };`,
        id,
      );
    const title = (await app.invoke('list_windows')).value.find(([label]) => label === 'main')[1];
    const a = await box(first);
    const b = await box(second);
    // Onto the right half of the second tab: the first tab goes after it.
    drag(title, a.left + 10, a.y, b.right - 5, b.y);
    await waitFor(async () => (await tabIds(app)).join() === [second, first].join(), 'the new order');

    const now = await box(first);
    drag(title, now.left + 10, now.y, now.width + 60, now.y);
    await waitFor(async () => !(await tabIds(app)).includes(first), 'the tab to leave');
    const label = await waitFor(async () => {
      const r = await app.invoke('list_windows');
      return r.value.length === 3 && r.value[2][0];
    }, 'a third window');
    await app.switchToLabel(label);
    await adopted(app, first);
    await runIn(app, first, 'echo still-$$', new RegExp(`^still-${pid}$`, 'm'));
  });

  it('keeps a tab sent to a window that closed meanwhile, with its shell still answering', async () => {
    await app.switchToLabel('main');
    const id = await newTab(app);
    const [, pid] = await runIn(app, id, 'echo pid-$$', /^pid-(\d+)$/m);
    const before = (await app.invoke('list_windows')).value.map(([label]) => label);
    assert.deepEqual(await app.invoke('open_new_window'), { ok: true, value: null });
    const label = await waitFor(async () => {
      const windows = (await app.invoke('list_windows')).value;
      return windows.map(([known]) => known).find((known) => !before.includes(known));
    }, 'the new window');
    // A title of its own, so that its menu entry is told apart from the other windows'.
    const title = 'Brindlewick soon closed';
    await app.switchToLabel(label);
    await app.waitForPage();
    await app.run(`await bw.shell('window.setTitle', { title: arguments[0] })`, title);
    await app.switchToLabel('main');
    const entries = await openTabMenu(app, id);
    assert.ok(entries.includes(`→ ${title}`), `an entry for ${label} in ${entries}`);

    // The window closes while the menu still offers it. (The window manager's close button would
    // ask about the open project or quit the app, so the window's page closes it.)
    await app.switchToLabel(label);
    // Closed once this script has returned, so that the driver gets its answer from a live window.
    await app.run(`setTimeout(() => bw.shell('window.close'), 100)`);
    await app.switchToLabel('main');
    await waitFor(async () => !(await app.invoke('list_windows')).value.some(([known]) => known === label), `${label} to close`);
    await clickMenuEntry(app, `→ ${title}`);
    const notice = await waitFor(() => app.run(`return document.querySelector('.terminal-notice')?.textContent`), 'the notice');
    assert.equal(notice, `The terminal stays here: it could not be moved to another window (there is no window labelled ${label}).`);
    assert.ok((await tabIds(app)).includes(id));

    // The pane reads its session again: typed keys reach the same shell and its answer shows.
    await app.run(`document.querySelector('.terminal-pane[data-terminal-id="${id}"] .xterm-helper-textarea').focus()`);
    await runIn(app, id, 'echo back-$$', new RegExp(`^back-${pid}$`, 'm'));
    await waitFor(async () => await app.run(`return !document.querySelector('.terminal-notice')`), 'the notice to go', 15000);
  });
});
