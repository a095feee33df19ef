// The task board in the real app: phases and items typed by the user, statuses, delegation into a
// terminal running a stand-in `claude`, and a coding agent rewriting project.json while the user works.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { loginPath, newTab, typeInto, waitForScreen } from './terminal-helpers.mjs';

const css = (app, selector) => app.driver.findElement(By.css(selector));
/** A real click on the element (WebDriver scrolls it into view and clicks its centre). */
const click = async (app, selector) => (await css(app, selector)).click();
const exists = (app, selector) => app.run(`return !!document.querySelector(arguments[0])`, selector);

/** The phase section with this name, as a WebDriver element. */
const phaseNamed = (app, name) =>
  waitFor(
    () =>
      app.driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="phase"]')]
           .find((phase) => phase.querySelector('[data-testid="phase-name"]')?.textContent === arguments[0]) ?? null`,
        name,
      ),
    `the phase ${name}`,
  );

/** The board's row of the item with this title. */
const rowTitled = (app, title) =>
  waitFor(
    () =>
      app.driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="item-row"]')]
           .find((row) => row.querySelector('[data-testid="item-title"]')?.textContent === arguments[0]) ?? null`,
        title,
      ),
    `the row ${title}`,
  );

const boardTitles = (app) =>
  app.run(`return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="item-title"]')].map((e) => e.textContent)`);

/** Whether an item of project.json is done: a true `completed` (an agent's tick) or the status. */
const doneInFile = (item) => item.completed === true || (item.status === 'done' && item.completed !== false);

function readProject(dir) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, '.brindlewick', 'project.json'), 'utf8'));
  } catch {
    return null;
  }
}

async function openProject(app) {
  await waitFor(() => exists(app, '[data-testid="welcome-open"]'), 'the welcome screen');
  await click(app, '[data-testid="welcome-open"]');
  await waitFor(() => exists(app, '[data-testid="view-tasks"]'), 'the project to open');
  await click(app, '[data-testid="nav-tasks"]');
}

/** Adds items to the phase through its add-item form, typing like a user. */
async function addItems(app, phaseName, titles) {
  const phase = await phaseNamed(app, phaseName);
  if (!(await phase.findElements(By.css('[data-testid="add-item-title"]'))).length) {
    await (await phase.findElement(By.css('[data-testid="add-item"]'))).click();
  }
  const field = await phase.findElement(By.css('[data-testid="add-item-title"]'));
  for (const title of titles) await field.sendKeys(title, Key.ENTER);
}

describe('task board: phases, items, statuses and delegation', () => {
  let app;
  let projectDir;
  let bin;
  const received = () => (fs.existsSync(path.join(bin, 'claude.log')) ? fs.readFileSync(path.join(bin, 'claude.log'), 'utf8') : '');

  before(async () => {
    projectDir = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bw-tasks-')), "Bob's Shop");
    fs.mkdirSync(projectDir);
    bin = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-fake-claude-'));
    // A stand-in for Claude Code: it announces itself and records everything typed into it. It stays
    // the terminal's foreground program, named claude, while it reads.
    fs.writeFileSync(
      path.join(bin, 'claude'),
      `#!/bin/sh\necho "claude ready"\nwhile IFS= read -r line; do printf '%s\\n' "$line" >> "${bin}/claude.log"; done\n`,
      { mode: 0o755 },
    );
    app = await launchApp({ dialogAnswers: [projectDir] });
    loginPath(app, bin);
    await openProject(app);
  });
  after(async () => {
    await app?.close();
    fs.rmSync(path.dirname(projectDir), { recursive: true, force: true });
    fs.rmSync(bin, { recursive: true, force: true });
  });

  it('adds a phase and items by keyboard, and both reach project.json', async () => {
    await click(app, '[data-testid="add-phase"]');
    await (await css(app, '[data-testid="add-phase-name"]')).sendKeys('Backend', Key.ENTER);
    // A phase added later starts collapsed; a click on its header opens it.
    const phase = await phaseNamed(app, 'Backend');
    assert.equal((await phase.findElements(By.css('[data-testid="add-item"]'))).length, 0);
    await (await phase.findElement(By.css('[data-testid="phase-name"]'))).click();
    await addItems(app, 'Backend', ['Write the "orders" API', 'Index the tables']);
    await addItems(app, 'MVP', ['Sign-up form']);
    await waitFor(() => {
      const doc = readProject(projectDir);
      return doc?.phases.length === 2 && doc.items.length === 3;
    }, 'the phase and items in project.json');
    const doc = readProject(projectDir);
    const backend = doc.phases.find((p) => p.name === 'Backend');
    assert.deepEqual(
      doc.items.map((item) => [item.title, item.phase === backend.id, item.status, item.type, item.priority]),
      [
        ['Write the "orders" API', true, 'open', 'feature', 'medium'],
        ['Index the tables', true, 'open', 'feature', 'medium'],
        ['Sign-up form', false, 'open', 'feature', 'medium'],
      ],
    );
  });

  it('cycles a status with clicks', async () => {
    const row = await rowTitled(app, 'Index the tables');
    const status = await row.findElement(By.css('[data-testid="item-status"]'));
    await status.click();
    await waitFor(async () => (await row.getAttribute('data-status')) === 'in_progress', 'in progress on the board');
    await status.click();
    await waitFor(
      () => readProject(projectDir)?.items.find((item) => item.title === 'Index the tables')?.status === 'done',
      'done in project.json',
    );
  });

  it("closes its menus on a click outside; another phase's menu button opens that phase's menu instead", async () => {
    const bulkMenuIn = (name) =>
      app
        .run(
          `return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="bulk-menu"]')]
           .map((menu) => menu.closest('[data-testid="phase"]').querySelector('[data-testid="phase-name"]').textContent)`,
        )
        .then((owners) => owners.join('|') === name);
    await click(app, '[data-testid="sort-button"]');
    await waitFor(() => exists(app, '[data-testid="sort-menu"]'), 'the sort menu');
    await click(app, '[data-testid="view-tasks"] .board-header h2');
    await waitFor(async () => !(await exists(app, '[data-testid="sort-menu"]')), 'the sort menu closed');

    await (await (await phaseNamed(app, 'Backend')).findElement(By.css('[data-testid="bulk-actions"]'))).click();
    await waitFor(() => bulkMenuIn('Backend'), 'the bulk menu of Backend');
    await (await (await phaseNamed(app, 'MVP')).findElement(By.css('[data-testid="bulk-actions"]'))).click();
    await waitFor(() => bulkMenuIn('MVP'), 'only the bulk menu of MVP');
    await click(app, '[data-testid="view-tasks"] .board-header h2');
    await waitFor(() => bulkMenuIn(''), 'no bulk menu');
  });

  it('moves a row with the keyboard: Space lifts it, an arrow moves it, Space drops it', async () => {
    const row = await rowTitled(app, 'Index the tables');
    const handle = await row.findElement(By.css('[data-testid="drag-handle"]'));
    const key = (k) => app.driver.actions().sendKeys(k).perform();
    // A click without movement only focuses the handle; a drag needs 5 px.
    await handle.click();
    await key(Key.SPACE);
    await waitFor(async () => (await handle.getAttribute('aria-pressed')) === 'true', 'the row lifted');
    await key(Key.ARROW_UP);
    const group = await row.findElement(By.xpath('./ancestor::div[contains(@class, "board-row-group")]'));
    await waitFor(async () => (await group.getCssValue('transform')) !== 'none', 'the row moved up');
    await key(Key.SPACE);
    await waitFor(() => {
      const titles = readProject(projectDir)?.items.map((item) => item.title);
      return titles?.join('|') === 'Index the tables|Write the "orders" API|Sign-up form';
    }, 'the new order in project.json');
    assert.deepEqual((await boardTitles(app)).slice(-2), ['Index the tables', 'Write the "orders" API']);
  });

  it('delegates an item into the terminal where claude runs; the item goes in progress', async () => {
    await click(app, '[data-testid="nav-terminal"]');
    const tab = await newTab(app);
    await typeInto(app, tab, 'claude\n');
    await waitForScreen(app, tab, /claude ready/);

    await click(app, '[data-testid="nav-tasks"]');
    const row = await rowTitled(app, 'Write the "orders" API');
    await (await row.findElement(By.css('[data-testid="item-expand"]'))).click();
    await click(app, '[data-testid="view-tasks"] [data-testid="delegate-item"]');

    await waitFor(() => exists(app, '[data-testid="main"][data-view="terminal"]'), 'the terminal view');
    await waitFor(() => received().includes('---'), 'the prompt at claude');
    const prompt = received();
    assert.ok(prompt.includes(`I am working on the project "Bob's Shop" (${projectDir}).`), prompt);
    assert.ok(prompt.includes('## Task: Write the "orders" API\nType: feature | Priority: Medium\n'), prompt);
    assert.ok(prompt.includes('Start in plan mode.'), prompt);
    await waitFor(
      () => readProject(projectDir)?.items.find((item) => item.title === 'Write the "orders" API')?.status === 'in_progress',
      'in progress in project.json',
    );
  });
});

describe('task board: a coding agent rewrites project.json while the user works', () => {
  let app;
  let projectDir;
  const SEEDED = 100;
  /** The agent writes at least this often, and goes on until the user is done. */
  const MIN_WRITES = 30;

  before(async () => {
    projectDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-race-'));
    const now = new Date().toISOString();
    const items = Array.from({ length: SEEDED }, (_, n) => ({
      title: `Agent task ${n}`,
      description: '',
      type: 'task',
      priority: 'low',
      tags: [],
      phase: 'p1',
      status: 'open',
      id: `seed${n}`,
      createdAt: now,
      updatedAt: now,
    }));
    fs.mkdirSync(path.join(projectDir, '.brindlewick'));
    fs.writeFileSync(
      path.join(projectDir, '.brindlewick', 'project.json'),
      JSON.stringify({ phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }], items, notes: [], chatMessages: [] }, null, 2),
    );
    app = await launchApp({ dialogAnswers: [projectDir] });
    await openProject(app);
  });
  after(async () => {
    await app?.close();
    fs.rmSync(projectDir, { recursive: true, force: true });
  });

  it('keeps every edit of both sides', async () => {
    const file = path.join(projectDir, '.brindlewick', 'project.json');
    const completed = [];
    const notes = [];
    let writes = 0;
    let userDone = false;
    // The agent: at random moments it reads the file, ticks one task the way the instruction file
    // says (completed and updatedAt, the status left as it was), adds a note and writes it back.
    const agent = (async () => {
      while ((!userDone || writes < MIN_WRITES) && writes < SEEDED) {
        await new Promise((resolve) => setTimeout(resolve, 40 + Math.random() * 260));
        const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
        const open = doc.items.filter((item) => item.id.startsWith('seed') && !doneInFile(item));
        const target = open[Math.floor(Math.random() * open.length)];
        // Like a coding agent, it takes a moment between reading and writing: the window's saves
        // land in between, and the agent writes back a file without them.
        await new Promise((resolve) => setTimeout(resolve, Math.random() * 150));
        const now = new Date().toISOString();
        Object.assign(target, { completed: true, updatedAt: now });
        const note = {
          id: `agent-note-${writes}`,
          title: `Agent note ${writes}`,
          content: `Finished ${target.title}.`,
          tags: [],
          category: 'notes',
          createdAt: now,
          updatedAt: now,
        };
        doc.notes.push(note);
        // Written whole in place, as an editor tool does.
        fs.writeFileSync(file, JSON.stringify(doc, null, 2));
        completed.push(target.id);
        notes.push(note.id);
        writes++;
      }
    })();

    // The user, meanwhile: adds items and writes a description, key by key.
    const userTitles = Array.from({ length: 12 }, (_, n) => `User item ${n}`);
    const description = 'Checked by hand while the agent works';
    try {
      for (const title of userTitles.slice(0, 6)) await addItems(app, 'MVP', [title]);
      const row = await rowTitled(app, 'User item 0');
      await (await row.findElement(By.css('[data-testid="item-expand"]'))).click();
      await click(app, '[data-testid="view-tasks"] [data-testid="item-description"]');
      const field = await css(app, '[data-testid="view-tasks"] [data-testid="item-description-field"]');
      for (const word of description.split(' ')) await field.sendKeys(`${word} `);
      await addItems(app, 'MVP', userTitles.slice(6));
    } finally {
      userDone = true;
      await agent;
    }

    const expectUser = (doc) =>
      userTitles.every((title) => doc.items.some((item) => item.title === title)) &&
      doc.items.find((item) => item.title === 'User item 0')?.description === `${description} `;
    const expectAgent = (doc) =>
      completed.every((id) => doneInFile(doc.items.find((item) => item.id === id) ?? {})) &&
      notes.every((id) => doc.notes.some((note) => note.id === id));
    await waitFor(
      () => {
        const doc = readProject(projectDir);
        return doc && expectUser(doc) && expectAgent(doc);
      },
      'every edit of both sides in project.json',
      20000,
    ).catch(async (error) => {
      const doc = readProject(projectDir);
      error.message += `\nuser edits kept: ${doc && expectUser(doc)}, agent edits kept: ${doc && expectAgent(doc)}`;
      const missing = userTitles.filter((title) => !doc?.items.some((item) => item.title === title));
      const typed = doc?.items.find((item) => item.title === 'User item 0')?.description;
      error.message += `\nuser items missing: ${JSON.stringify(missing)}, description: ${JSON.stringify(typed)}`;
      error.message += `\nboard: ${JSON.stringify((await boardTitles(app)).filter((t) => !t.startsWith('Agent')))}`;
      error.message += `\nfile: ${JSON.stringify(doc.items.map((i) => i.title).filter((t) => !t.startsWith('Agent')))}`;
      throw error;
    });

    // And on the board: every title once, the agent's ticks shown.
    await waitFor(async () => {
      const titles = await boardTitles(app);
      return userTitles.every((title) => titles.filter((t) => t === title).length === 1);
    }, 'the user items on the board');
    // The agent's last write may reach the file a moment before the window has read it back.
    const doneOnBoard = () =>
      app.run(
        `return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="item-row"][data-status="done"]')].map((row) => row.dataset.itemId).sort()`,
      );
    const ticked = [...completed].sort();
    await waitFor(async () => JSON.stringify(await doneOnBoard()) === JSON.stringify(ticked), "the agent's ticks on the board").catch(
      async (error) => {
        assert.deepEqual(await doneOnBoard(), ticked);
        throw error;
      },
    );
    // Reading it back saved nothing that undoes an edit.
    const doc = readProject(projectDir);
    assert.ok(expectUser(doc) && expectAgent(doc), 'every edit of both sides still in project.json');
    assert.equal(doc.items.length, SEEDED + userTitles.length);
    console.log(`[race] the agent wrote project.json ${writes} times while the user typed; no edit was lost`);
  });
});
