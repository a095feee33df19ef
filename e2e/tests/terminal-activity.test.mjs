// Agent activity in the real app: a coding agent in a terminal of a window without the focus works,
// then asks a question; its tab, the window title, the Tasks side panel and a desktop notification
// (recorded by a notification service on a private bus of the test) say so, and answering it ends it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { clickOn, newTab, typeInto, waitForScreen } from './terminal-helpers.mjs';

const lib = (name) => fileURLToPath(new URL(`../lib/${name}`, import.meta.url));

/** The test notification service: its bus address, the notifications it received, and a click on one. */
async function notificationService() {
  const child = spawn(lib('notification-server.py'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const received = [];
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.address) resolve(message.address);
      else received.push(message);
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the notification service ended with ${code}`)));
  });
  return {
    address,
    received,
    /** The user clicks the notification: the desktop reports its default action. */
    click: (id) => child.stdin.write(`invoke ${id} default\n`),
    // Its bus ends with it, when its standard input closes.
    stop: () => child.stdin.end(),
  };
}

const windowTitles = () => JSON.parse(execFileSync('/usr/bin/python3', [lib('window-titles.py')], { encoding: 'utf8' }));

/** Gives the keyboard focus to the window with this title, as a click on it under a window manager does. */
const focusWindow = (title) =>
  waitFor(() => {
    try {
      execFileSync('/usr/bin/python3', [lib('wm-focus.py'), title]);
      return true;
    } catch {
      return false;
    }
  }, `a window titled ${title}`);

describe('terminal activity across windows', () => {
  let app;
  let service;
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-activity-'));
  const home = path.join(root, 'Home');
  const shop = path.join(root, 'Shop');
  const go = path.join(root, 'go');
  // A coding agent: takes a task (a bracketed paste ending with Enter), works at least three seconds
  // and until the test says so, then rings the bell with a question and waits for the answer.
  const agent = path.join(root, 'fake-agent');
  fs.writeFileSync(
    agent,
    `#!/bin/bash
echo "agent ready"
while IFS= read -r line; do [[ $line == *$'\\e[201~'* ]] && break; done
i=0
while [ $i -lt 10 ] || [ ! -e '${go}' ]; do echo "working $i"; sleep 0.3; i=$((i + 1)); done
printf 'Proceed? [y/n] \\a'
read -r answer
echo "answered $answer"
`,
    { mode: 0o755 },
  );

  const focused = (label) => app.switchToLabel(label).then(() => app.driver.executeScript('return document.hasFocus()'));
  const exists = (selector) => app.run('return !!document.querySelector(arguments[0])', selector);
  const markOf = (id) =>
    app.run(
      `return document.querySelector('.terminal-tab[data-tab-id="' + arguments[0] + '"] [data-activity]')?.dataset.activity ?? null`,
      id,
    );
  const chooseProject = async (folder) => {
    await waitFor(() => exists(`[data-testid="picker-row"][data-path="${folder}"]`), 'the project picker');
    await clickOn(app, `[data-testid="picker-row"][data-path="${folder}"]`);
    await waitFor(async () => !(await exists('[data-testid="project-picker"]')), 'the picker to close');
  };

  before(async () => {
    for (const folder of [home, shop]) fs.mkdirSync(path.join(folder, '.brindlewick'), { recursive: true });
    const task = { id: 'i1', title: 'Add the login page', description: '', type: 'task', priority: 'high', tags: [], phase: 'p1' };
    fs.writeFileSync(
      path.join(shop, '.brindlewick', 'project.json'),
      JSON.stringify({
        phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
        items: [{ ...task, status: 'open', createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z' }],
        notes: [],
      }),
    );
    service = await notificationService();
    app = await launchApp({
      env: { DBUS_SESSION_BUS_ADDRESS: service.address, SHELL: '/bin/bash' },
      settings: {
        projects: [
          { id: 'home', name: 'Home', path: home, createdAt: '2026-01-01T00:00:00Z' },
          { id: 'shop', name: 'Shop', path: shop, createdAt: '2026-01-01T00:00:00Z' },
        ],
      },
    });
  });
  after(async () => {
    await app?.close();
    service?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('marks and announces a waiting agent of a window without focus; clicking the notice shows it, answering ends it', async () => {
    await chooseProject(home);
    await app.invoke('open_new_window');
    await app.switchToLabel('window-2');
    await app.waitForPage();
    await chooseProject(shop);
    const id = await newTab(app);
    await typeInto(app, id, `${agent}\n`);
    await waitForScreen(app, id, /agent ready/);

    // The item goes to the agent from the Tasks side panel, then the user turns to the other window.
    await clickOn(app, '[data-testid="tool-tasks"]');
    await waitFor(() => exists('[data-testid="panel-delegate-item"]'), 'the Tasks side panel');
    await clickOn(app, '[data-testid="panel-delegate-item"]');
    await waitForScreen(app, id, /working 1/);
    assert.equal(await markOf(id), 'running');
    await focusWindow('Brindlewick — Home');
    assert.equal(await focused('main'), true);
    assert.equal(await focused('window-2'), false);
    fs.writeFileSync(go, '');

    await waitFor(async () => (await markOf(id)) === 'waiting', 'the attention mark on the tab', 30000);
    const notice = await waitFor(() => service.received.find((n) => n.summary === 'fake-agent is waiting for you'), 'the notification');
    assert.equal(
      notice.body,
      await app.run(`return document.querySelector('.terminal-tab[data-tab-id="${id}"] .terminal-tab-name').textContent`),
    );
    assert.equal(notice.hints['desktop-entry'], 'com.moltar.brindlewick');
    assert.equal(service.received.length, 1);
    await waitFor(() => windowTitles().includes('Brindlewick — Shop — 1 waiting'), 'the waiting count in the title');
    assert.equal(await app.run('return document.querySelector(\'[data-testid="panel-agent-waiting"]\')?.textContent'), 'agent waiting');

    // The click raises the window, which takes the focus: the tab has been seen, the wait goes on.
    service.click(notice.id);
    await waitFor(() => focused('window-2'), 'the window raised');
    await waitFor(async () => (await markOf(id)) === null, 'the mark cleared once seen');
    assert.ok(windowTitles().includes('Brindlewick — Shop — 1 waiting'));

    await typeInto(app, id, 'y\n');
    await waitForScreen(app, id, /answered y/);
    await waitFor(() => windowTitles().includes('Brindlewick — Shop'), 'the count gone from the title');
    await waitFor(async () => !(await exists('[data-testid="panel-agent-waiting"]')), '"agent waiting" gone');
    assert.equal(await markOf(id), null);
    assert.equal(service.received.length, 1);
  });
});
