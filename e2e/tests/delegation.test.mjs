// Delegation in the real app: a task whose description holds shell commands never runs them. In a
// plain shell the agent is started with the prompt as its one argument; in a busy terminal a new tab
// does it; a running agent gets the prompt as its input; the assistant's delegate_task waits for the
// user's "Send" or "Don't send".
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { openAiToolCalls, startProviderServer } from '../lib/provider-server.mjs';
import { clickOn, loginPath, newTab, tabIds, typeInto, waitForScreen } from './terminal-helpers.mjs';

const exists = (app, selector) => app.run('return !!document.querySelector(arguments[0])', selector);
const textOf = (app, selector) => app.run('return document.querySelector(arguments[0])?.textContent ?? null', selector);

describe('delegation never types a task into a shell', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-delegation-'));
  const projectDir = path.join(root, "Bob's Shop");
  const bin = path.join(root, 'bin');
  /** Made by the task's text if a shell ever ran it. */
  const pwned = path.join(root, 'pwned');
  const argsFile = path.join(bin, 'claude.args');
  const inputFile = path.join(bin, 'claude.input');
  const description = `Clean up the "orders" table.\ntouch ${pwned}\n$(touch ${pwned}) \`touch ${pwned}\` it's done!`;
  let app;
  let provider;
  /** The tab where the first delegation started claude. */
  let claudeTab;

  /** The arguments the stand-in claude was last started with (it writes them when it starts). */
  const startedWith = () => (fs.existsSync(argsFile) ? fs.readFileSync(argsFile, 'utf8').split('\0').slice(0, -1) : null);
  const forgetStart = () => fs.rmSync(argsFile, { force: true });
  const foreground = async (id) => (await app.invoke('get_terminal_activity')).value?.find((activity) => activity.id === id) ?? null;

  /** Asserts that claude was started with the task's prompt as its one argument, and nothing ran. */
  function assertStartedWithPrompt() {
    const args = startedWith();
    assert.equal(args.length, 1, JSON.stringify(args));
    assert.ok(args[0].startsWith(`I am working on the project "Bob's Shop" (${projectDir}).\n`), args[0]);
    assert.ok(args[0].includes(`\n${description}\n`), args[0]);
    assert.ok(args[0].endsWith('propose an implementation plan before starting the implementation.'), args[0]);
    assert.equal(fs.existsSync(pwned), false, 'a line of the task ran as a command');
  }

  async function delegateFromBoard() {
    await clickOn(app, '[data-testid="nav-tasks"]');
    if (!(await exists(app, '[data-testid="view-tasks"] [data-testid="delegate-item"]'))) {
      await clickOn(app, '[data-testid="view-tasks"] [data-testid="item-expand"]');
    }
    await clickOn(app, '[data-testid="view-tasks"] [data-testid="delegate-item"]');
  }

  before(async () => {
    fs.mkdirSync(path.join(projectDir, '.brindlewick'), { recursive: true });
    const now = '2026-01-01T00:00:00Z';
    const task = { id: 'i1', title: 'Tidy the shop', description, type: 'task', priority: 'high', tags: [], phase: 'p1', status: 'open' };
    fs.writeFileSync(
      path.join(projectDir, '.brindlewick', 'project.json'),
      JSON.stringify({
        phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
        items: [{ ...task, createdAt: now, updatedAt: now }],
        notes: [],
      }),
    );
    // A stand-in for Claude Code: it writes its arguments (each ended by NUL), announces itself and
    // records what is typed into it, staying the terminal's foreground program, named claude.
    fs.mkdirSync(bin);
    fs.writeFileSync(
      path.join(bin, 'claude'),
      `#!/bin/sh\nprintf '%s\\0' "$@" > '${argsFile}.tmp' && mv '${argsFile}.tmp' '${argsFile}'\necho "claude ready"\n` +
        `while IFS= read -r line; do printf '%s\\n' "$line" >> '${inputFile}'; done\n`,
      { mode: 0o755 },
    );
    provider = await startProviderServer();
    app = await launchApp({
      // The host looks for the agent on its own search path; the terminals' login shells get it from their profile.
      // The page may reach the provider's stand-in (the policy otherwise names only the real hosts).
      env: { PATH: `${bin}:${process.env.PATH}`, SHELL: '/bin/bash', BRINDLEWICK_TEST_PROVIDER_ORIGIN: provider.url },
      dialogAnswers: [projectDir],
      settings: { llm: { provider: 'openai', apiKeys: { openai: 'sk-e2e' }, model: 'gpt-4.1' } },
    });
    loginPath(app, bin);
    await waitFor(() => exists(app, '[data-testid="welcome-open"]'), 'the welcome screen');
    await clickOn(app, '[data-testid="welcome-open"]');
    await waitFor(() => exists(app, '[data-testid="view-tasks"]'), 'the project to open');
  });
  after(async () => {
    await app?.close();
    await provider?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('starts claude with the prompt as one argument in a shell at its prompt', async () => {
    await clickOn(app, '[data-testid="nav-terminal"]');
    claudeTab = await newTab(app);
    await delegateFromBoard();
    await waitFor(() => startedWith(), 'claude to start');
    assertStartedWithPrompt();
    await waitForScreen(app, claudeTab, /claude ready/);
    assert.equal(await app.run('return document.querySelector(\'[data-testid="main"]\').dataset.view'), 'terminal');
    await waitFor(() => {
      const doc = JSON.parse(fs.readFileSync(path.join(projectDir, '.brindlewick', 'project.json'), 'utf8'));
      return doc.items[0].status === 'in_progress';
    }, 'the item in progress');
  });

  it('types the prompt into claude where claude already runs', async () => {
    await waitFor(async () => (await foreground(claudeTab))?.program === 'claude', 'claude as the foreground program');
    const tabs = await tabIds(app);
    forgetStart();
    await clickOn(app, '[data-testid="tool-tasks"]');
    await waitFor(() => exists(app, '[data-testid="panel-delegate-item"]'), 'the Tasks side panel');
    await clickOn(app, '[data-testid="panel-delegate-item"]');
    await waitFor(
      () => fs.existsSync(inputFile) && fs.readFileSync(inputFile, 'utf8').includes('Start in plan mode.'),
      'the prompt at claude',
    );
    assert.ok(fs.readFileSync(inputFile, 'utf8').includes(`touch ${pwned}\n`));
    assert.equal(startedWith(), null, 'a second claude was started');
    assert.equal(fs.existsSync(pwned), false);
    assert.deepEqual(await tabIds(app), tabs);
    await clickOn(app, '[data-testid="tool-tasks"]');
    await waitFor(async () => !(await exists(app, '[data-testid="tasks-side-panel"]')), 'the side panel to close');
  });

  it('opens a new tab for claude when the focused terminal runs another program', async () => {
    await clickOn(app, '[data-testid="nav-terminal"]');
    const busy = await newTab(app);
    await typeInto(app, busy, 'cat\n');
    await waitFor(async () => (await foreground(busy))?.program === 'cat', 'cat as the foreground program');
    forgetStart();
    const before = await tabIds(app);
    await delegateFromBoard();
    await waitFor(() => startedWith(), 'claude to start');
    assertStartedWithPrompt();
    const tabs = await tabIds(app);
    assert.equal(tabs.length, before.length + 1);
    const opened = tabs.find((id) => !before.includes(id));
    await waitForScreen(app, opened, /claude ready/);
    // cat got nothing.
    await clickOn(app, `.terminal-tab[data-tab-id="${busy}"]`);
    await typeInto(app, busy, 'echo-back\n');
    await waitForScreen(app, busy, /echo-back\necho-back/);
    assert.doesNotMatch(
      await app.run(`return document.querySelector('.terminal-pane[data-terminal-id="${busy}"]').textContent`),
      /working on/,
    );
  });

  it('asks in the chat before the assistant sends the task; "Don\'t send" sends nothing, "Send" reaches claude', async () => {
    await clickOn(app, '[data-testid="nav-terminal"]');
    const idle = await newTab(app);
    await app.run('window.__brindlewickApiBases = { openai: arguments[0] };', provider.url);
    const done = { body: { choices: [{ message: { content: 'OK.' } }] } };
    provider.reply(openAiToolCalls('Sending it to the agent.', [['delegate_task', { item_id: 'i1' }]]), done);
    provider.reply(openAiToolCalls(null, [['delegate_task', { item_id: 'i1' }]]), done);
    forgetStart();

    await clickOn(app, '[data-testid="tool-assistant"]');
    const input = await waitFor(
      async () => (await app.driver.findElements(By.css('[data-testid="assistant-input"]')))[0],
      'the chat input',
    );
    await waitFor(() => input.isEnabled(), 'the enabled input');
    await input.click();
    await input.sendKeys('Hand the tidy-up to the agent', Key.ENTER);

    await waitFor(() => exists(app, '[data-testid="delegation-confirm"]'), 'the confirmation');
    assert.equal(await textOf(app, '[data-testid="delegation-confirm-task"]'), 'Tidy the shop');
    assert.equal(await textOf(app, '[data-testid="delegation-confirm-agent"]'), 'Claude Code');
    const tabName = await app.run(`return document.querySelector('.terminal-tab[data-tab-id="${idle}"] .terminal-tab-name').textContent`);
    assert.equal(await textOf(app, '[data-testid="delegation-confirm-terminal"]'), `${tabName}: starts Claude Code there`);
    // Nothing reaches a terminal while the question is open.
    assert.equal(startedWith(), null);
    assert.equal(provider.requests.filter((r) => r.url === '/v1/chat/completions').length, 1);

    await clickOn(app, '[data-testid="delegation-dont-send"]');
    const messages = await app.driver.findElement(By.css('[data-testid="assistant-messages"]'));
    await waitFor(
      async () => (await messages.getText()).includes('The user chose not to send task "Tidy the shop" to Claude Code'),
      'the answer in the chat',
    );
    const followUp = provider.requests.filter((r) => r.url === '/v1/chat/completions')[1];
    assert.match(followUp.json.messages.at(-1).content, /✗ The user chose not to send task "Tidy the shop" to Claude Code/);
    assert.equal(startedWith(), null);
    assert.equal(fs.existsSync(pwned), false);

    await waitFor(() => input.isEnabled(), 'the input after the reply');
    await input.sendKeys('Send it after all', Key.ENTER);
    await waitFor(() => exists(app, '[data-testid="delegation-confirm"]'), 'the second confirmation');
    await clickOn(app, '[data-testid="delegation-send"]');
    await waitFor(() => startedWith(), 'claude to start');
    assertStartedWithPrompt();
    await waitForScreen(app, idle, /claude ready/);
    await waitFor(
      async () => (await messages.getText()).includes('✓ Task "Tidy the shop" delegated to Claude Code'),
      'the result in the chat',
    );
    assert.equal(await exists(app, '[data-testid="delegation-confirm"]'), false);
  });
});
