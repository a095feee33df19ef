import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';

const wmClose = fileURLToPath(new URL('../lib/wm-close.py', import.meta.url));

/**
 * Presses the window manager's close button of the window with this title once, as soon as the
 * window system knows the title, then waits until `check` holds. A press the app ignored fails the
 * test instead of being pressed again.
 */
async function closeOnce(title, check, what) {
  await waitFor(() => {
    try {
      execFileSync('/usr/bin/python3', [wmClose, title]);
      return true;
    } catch {
      return false; // no window with this title yet
    }
  }, `a window titled ${title}`);
  await waitFor(check, what);
}

const text = (app, selector) => app.run(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);
const exists = (app, selector) => app.run(`return !!document.querySelector(arguments[0])`, selector);
/** A real pointer click, which an overlay over the element would catch. */
const click = async (app, selector) => (await app.driver.findElement(By.css(selector))).click();
/** Visible means laid out: not inside a hidden element. */
const visible = (app, selector) =>
  app.run(`const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0`, selector);
const mainTitle = async (app) => (await app.invoke('list_windows')).value[0][1];

describe('app shell: welcome, opening projects, outside edits', () => {
  let app;
  let projectDir;
  const dataFile = () => path.join(projectDir, '.brindlewick', 'project.json');
  /** The project list as settings.json holds it. */
  const listed = async () => JSON.parse((await app.invoke('load_app_settings')).value)?.projects;

  before(async () => {
    projectDir = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bw-projects-')), 'My App');
    fs.mkdirSync(projectDir);
    // The folder chooser answers the same folder twice.
    app = await launchApp({ dialogAnswers: [projectDir, projectDir] });
  });
  after(async () => {
    await app?.close();
    fs.rmSync(path.dirname(projectDir), { recursive: true, force: true });
  });

  it('shows the welcome screen on first start', async () => {
    await waitFor(() => visible(app, '[data-testid="welcome"]'), 'the welcome screen');
    assert.equal(await text(app, '[data-testid="project-button"]'), 'Open Project...');
    await waitFor(async () => (await mainTitle(app)) === 'Brindlewick', 'the plain title');
  });

  it('opens a folder: prepares .brindlewick and shows the project', async () => {
    await click(app, '[data-testid="welcome-open"]');
    await waitFor(async () => (await text(app, '[data-testid="project-button"]')) === 'My App', 'the project in the sidebar');
    await waitFor(async () => (await mainTitle(app)) === 'Brindlewick — My App', 'the project in the title');
    assert.equal(await exists(app, '[data-testid="welcome"]'), false);

    await waitFor(() => fs.existsSync(dataFile()), 'project.json');
    assert.ok(fs.readFileSync(path.join(projectDir, '.brindlewick', 'CLAUDE.md'), 'utf8').startsWith('# Brindlewick Projektdaten'));
    const doc = JSON.parse(fs.readFileSync(dataFile(), 'utf8'));
    assert.deepEqual(Object.keys(doc), ['phases', 'items', 'notes', 'chatMessages']);
    assert.equal(doc.phases[0].name, 'MVP');
    await waitFor(async () => (await listed())?.length === 1, 'the list in settings.json');
    assert.equal((await listed())[0].path, projectDir);
  });

  it('activates the existing entry when the same folder is opened again', async () => {
    const before = await listed();
    await click(app, '[data-testid="project-button"]');
    await waitFor(() => exists(app, '[data-testid="project-picker"]'), 'the picker');
    await click(app, '[data-testid="picker-open-folder"]');
    await waitFor(async () => !(await exists(app, '[data-testid="project-picker"]')), 'the picker to close');
    // The list is written again (the entry's last use), still with one entry, the same one.
    await waitFor(async () => (await listed())[0].lastOpenedAt !== before[0].lastOpenedAt, 'the list save');
    assert.deepEqual(
      (await listed()).map((entry) => entry.id),
      [before[0].id],
    );
    await click(app, '[data-testid="project-button"]');
    assert.equal(await app.run(`return document.querySelectorAll('[data-testid="picker-row"]').length`), 1);
    await click(app, '[data-testid="picker-cancel"]');
  });

  it('sees edits of project.json from outside without a restart, and never overwrites an unusable one', async () => {
    await click(app, '[data-testid="nav-tasks"]');
    await waitFor(() => visible(app, '[data-testid="tasks-view"]'), 'the Tasks view');

    // A coding agent leaves the file half written: the window says so instead of replacing it.
    fs.writeFileSync(dataFile(), '{"phases": [');
    await waitFor(() => exists(app, '[data-testid="data-notice"]'), 'the notice about the file');
    assert.match(await text(app, '[data-testid="data-notice"]'), /not valid JSON/);

    // Repaired: the notice goes and the data are shown again.
    const repaired = JSON.stringify(
      {
        phases: [{ id: 'p', name: 'MVP', order: 0, description: '' }],
        items: [{ id: 'i', title: 'agent task', completed: true }],
        notes: [],
      },
      null,
      2,
    );
    fs.writeFileSync(dataFile(), repaired);
    await waitFor(async () => !(await exists(app, '[data-testid="data-notice"]')), 'the notice to go');
    assert.equal(await visible(app, '[data-testid="tasks-view"]'), true);
    assert.equal(fs.readFileSync(dataFile(), 'utf8'), repaired);

    // Broken again; the user keeps a copy and starts from empty data.
    fs.writeFileSync(dataFile(), 'not json at all');
    await waitFor(() => exists(app, '[data-testid="data-notice"]'), 'the notice again');
    await click(app, '[data-testid="data-notice-reset"]');
    await waitFor(async () => !(await exists(app, '[data-testid="data-notice"]')), 'the reset');
    const copies = fs.readdirSync(path.dirname(dataFile())).filter((name) => name.startsWith('project.backup-'));
    assert.equal(copies.length, 1);
    assert.equal(fs.readFileSync(path.join(path.dirname(dataFile()), copies[0]), 'utf8'), 'not json at all');
    assert.deepEqual(JSON.parse(fs.readFileSync(dataFile(), 'utf8')), { phases: [], items: [], notes: [], chatMessages: [] });
  });
});

describe('app shell: closing the window', () => {
  it('ends the application without asking when no project is open', async () => {
    const app = await launchApp();
    try {
      await waitFor(async () => (await mainTitle(app)) === 'Brindlewick', 'the page title');
      await closeOnce('Brindlewick', () => app.exitStatus() !== null, 'the app to end');
      assert.equal(app.exitStatus(), 0);
    } finally {
      await app.close();
    }
  });

  it('asks first while a project is open', async () => {
    const projectDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-quit-'));
    const app = await launchApp({ dialogAnswers: [projectDir] });
    const title = `Brindlewick — ${path.basename(projectDir)}`;
    try {
      await waitFor(() => exists(app, '[data-testid="welcome-open"]'), 'the welcome screen');
      await click(app, '[data-testid="welcome-open"]');
      await waitFor(async () => (await mainTitle(app)) === title, 'the project title');
      const askToClose = (what) => closeOnce(title, () => exists(app, '[data-testid="close-confirm"]'), what);
      await askToClose('the confirmation');
      await click(app, '[data-testid="close-cancel"]');
      assert.equal(await exists(app, '[data-testid="close-confirm"]'), false);
      assert.equal(app.exitStatus(), null);

      await askToClose('the confirmation again');
      // The app may end before the driver hears back from the click.
      await click(app, '[data-testid="close-confirm-quit"]').catch(() => {});
      const status = await waitFor(() => app.exitStatus() !== null && { value: app.exitStatus() }, 'the app to end');
      assert.equal(status.value, 0);
    } finally {
      await app.close();
      fs.rmSync(projectDir, { recursive: true, force: true });
    }
  });
});
