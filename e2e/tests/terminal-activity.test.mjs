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

/**
 * The test notification service: its bus address, the notifications it received, the answers its
 * screen saver gave (true: locked), a click on a notification, and the screen's lock.
 */
async function notificationService(args = []) {
  const child = spawn(lib('notification-server.py'), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const received = [];
  const asked = [];
  const locks = [];
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.address) resolve(message.address);
      else if ('screenSaverAsked' in message) asked.push(message.screenSaverAsked);
      else if ('screenLocked' in message) locks.push(message.screenLocked);
      else received.push(message);
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the notification service ended with ${code}`)));
  });
  return {
    address,
    received,
    asked,
    /** The user clicks the notification: the desktop reports its default action. */
    click: (id) => child.stdin.write(`invoke ${id} default\n`),
    async setLocked(locked) {
      const before = locks.length;
      child.stdin.write(locked ? 'lock\n' : 'unlock\n');
      await waitFor(() => locks.length > before, 'the screen saver to take the change');
    },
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

/**
 * A coding agent that works (prints) for at least three seconds and until file `go` exists, then rings
 * the bell with a question and waits for the answer. `takesTask`: it first reads a task typed into
 * it (a bracketed paste ending with Enter). `rounds` such questions, each after its own `go` file.
 */
function writeAgent(file, goFiles, { takesTask = false } = {}) {
  const rounds = goFiles.map(
    (go, round) => `i=0
while [ $i -lt 10 ] || [ ! -e '${go}' ]; do echo "working ${round} $i"; sleep 0.3; i=$((i + 1)); done
printf 'Proceed? [y/n] \\a'
read -r answer
echo "answered $answer"`,
  );
  const task = takesTask ? `while IFS= read -r line; do [[ $line == *$'\\e[201~'* ]] && break; done\n` : '';
  fs.writeFileSync(file, `#!/bin/bash\necho "agent ready"\n${task}${rounds.join('\n')}\n`, { mode: 0o755 });
}

const exists = (app, selector) => app.run('return !!document.querySelector(arguments[0])', selector);
const markOf = (app, id) =>
  app.run(
    `return document.querySelector('.terminal-tab[data-tab-id="' + arguments[0] + '"] [data-activity]')?.dataset.activity ?? null`,
    id,
  );
async function chooseProject(app, folder) {
  await waitFor(() => exists(app, `[data-testid="picker-row"][data-path="${folder}"]`), 'the project picker');
  await clickOn(app, `[data-testid="picker-row"][data-path="${folder}"]`);
  await waitFor(async () => !(await exists(app, '[data-testid="project-picker"]')), 'the picker to close');
}

describe('terminal activity across windows', () => {
  let app;
  let service;
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-activity-'));
  const home = path.join(root, 'Home');
  const shop = path.join(root, 'Shop');
  const go = path.join(root, 'go');
  // Named as the chosen coding agent: a delegation types its prompt only where that agent runs.
  fs.mkdirSync(path.join(root, 'agent-bin'));
  const agent = path.join(root, 'agent-bin', 'claude');
  writeAgent(agent, [go], { takesTask: true });
  const focused = (label) => app.switchToLabel(label).then(() => app.driver.executeScript('return document.hasFocus()'));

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
    await chooseProject(app, home);
    await app.invoke('open_new_window');
    await app.switchToLabel('window-2');
    await app.waitForPage();
    await chooseProject(app, shop);
    const id = await newTab(app);
    await typeInto(app, id, `${agent}\n`);
    await waitForScreen(app, id, /agent ready/);

    // The item goes to the agent from the Tasks side panel, then the user turns to the other window.
    await clickOn(app, '[data-testid="tool-tasks"]');
    await waitFor(() => exists(app, '[data-testid="panel-delegate-item"]'), 'the Tasks side panel');
    await clickOn(app, '[data-testid="panel-delegate-item"]');
    await waitForScreen(app, id, /working 0 1/);
    assert.equal(await markOf(app, id), 'running');
    await focusWindow('Brindlewick — Home');
    assert.equal(await focused('main'), true);
    assert.equal(await focused('window-2'), false);
    fs.writeFileSync(go, '');

    await waitFor(async () => (await markOf(app, id)) === 'waiting', 'the attention mark on the tab', 30000);
    const notice = await waitFor(() => service.received.find((n) => n.summary === 'claude is waiting for you'), 'the notification');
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
    await waitFor(async () => (await markOf(app, id)) === null, 'the mark cleared once seen');
    assert.ok(windowTitles().includes('Brindlewick — Shop — 1 waiting'));

    await typeInto(app, id, 'y\n');
    await waitForScreen(app, id, /answered y/);
    await waitFor(() => windowTitles().includes('Brindlewick — Shop'), 'the count gone from the title');
    await waitFor(async () => !(await exists(app, '[data-testid="panel-agent-waiting"]')), '"agent waiting" gone');
    assert.equal(await markOf(app, id), null);
    assert.equal(service.received.length, 1);
  });
});

describe('terminal activity while the screen is locked', () => {
  let app;
  let service;
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-activity-'));
  const agent = path.join(root, 'fake-agent');
  const go = [path.join(root, 'go-0'), path.join(root, 'go-1')];
  writeAgent(agent, go);

  before(async () => {
    fs.mkdirSync(path.join(root, 'Home'));
    service = await notificationService(['--locked']);
    app = await launchApp({
      env: { DBUS_SESSION_BUS_ADDRESS: service.address, SHELL: '/bin/bash' },
      settings: { projects: [{ id: 'home', name: 'Home', path: path.join(root, 'Home'), createdAt: '2026-01-01T00:00:00Z' }] },
    });
  });
  after(async () => {
    await app?.close();
    service?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('sends no notification while the desktop says the screen is locked, and sends again once it is not', async () => {
    await chooseProject(app, path.join(root, 'Home'));
    const id = await newTab(app);
    await typeInto(app, id, `${agent}\n`);
    await waitForScreen(app, id, /working 0 1/);
    // Another view in the terminal's place: nobody looks at the tab.
    await clickOn(app, '[data-testid="nav-settings"]');
    fs.writeFileSync(go[0], '');
    await waitFor(() => service.asked.length === 1, 'the question to the screen saver', 30000);
    assert.equal(await markOf(app, id), 'waiting');

    await service.setLocked(false);
    await clickOn(app, '[data-testid="nav-terminal"]');
    await typeInto(app, id, 'y\n');
    await waitForScreen(app, id, /working 1 1/);
    await clickOn(app, '[data-testid="nav-settings"]');
    fs.writeFileSync(go[1], '');
    // Had the first notice gone out, it would have arrived before the second question was asked.
    const notice = await waitFor(() => service.received[0], 'the notification once unlocked', 30000);
    assert.equal(notice.summary, 'fake-agent is waiting for you');
    assert.deepEqual(service.asked, [true, false]);
    assert.equal(service.received.length, 1);
  });
});
