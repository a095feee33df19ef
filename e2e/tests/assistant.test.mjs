import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { ollamaCall, ollamaLines, ollamaLinesHeld, openAiToolCalls, startProviderServer } from '../lib/provider-server.mjs';

describe('assistant: the page connects only where the policy allows', () => {
  let app;
  let ollama;
  let other;

  before(async () => {
    ollama = await startProviderServer();
    other = await startProviderServer();
    app = await launchApp({ settings: { llm: { provider: 'ollama', ollamaUrl: `${ollama.url}/` } } });
  });
  after(async () => {
    await app?.close();
    await ollama?.close();
    await other?.close();
  });

  it('reaches the Ollama server of the settings through the app, and no server by itself', async () => {
    const fetchFrom = (url) =>
      app.run(`return fetch(arguments[0]).then((r) => r.json()).then((j) => 'ok ' + j.models.length, (e) => 'failed ' + e.name);`, url);
    assert.equal(await fetchFrom('app://localhost/ollama/api/tags'), 'ok 1');
    await waitFor(() => ollama.requests.some((r) => r.url === '/api/tags'), 'the request at the Ollama server');
    const seen = ollama.requests.length;
    // Neither the configured server nor any other is reached by the page itself.
    assert.match(await fetchFrom(`${ollama.url}/api/tags`), /^failed/);
    assert.match(await fetchFrom(`${other.url}/api/tags`), /^failed/);
    // The app forwards only Ollama's API, nothing a page names beside it.
    assert.match(await fetchFrom('app://localhost/ollama/v1/models'), /^failed/);
    assert.equal(other.requests.length, 0);
    assert.equal(ollama.requests.length, seen);
  });
});

describe('assistant: a roadmap from the model lands on the board and in project.json', () => {
  let app;
  let provider;
  let projectDir;
  const dataFile = () => path.join(projectDir, '.brindlewick', 'project.json');

  before(async () => {
    provider = await startProviderServer();
    projectDir = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bw-assistant-')), 'Shop');
    fs.mkdirSync(projectDir);
    app = await launchApp({
      dialogAnswers: [projectDir],
      // The provider's address is the local stand-in, which the test hook adds to the page's policy.
      env: { BRINDLEWICK_TEST_PROVIDER_ORIGIN: provider.url },
      settings: { llm: { provider: 'openai', apiKeys: { openai: 'sk-e2e' }, model: 'gpt-4.1' } },
    });
  });
  after(async () => {
    await app?.close();
    await provider?.close();
    fs.rmSync(path.dirname(projectDir), { recursive: true, force: true });
  });

  it('asks for a roadmap and applies the tool calls of two passes', async () => {
    const { driver } = app;
    // The welcome screen shows once the settings have been read.
    const open = await waitFor(async () => (await driver.findElements(By.css('[data-testid="welcome-open"]')))[0], 'the welcome screen');
    await open.click();
    await waitFor(() => fs.existsSync(dataFile()), 'project.json');
    // Test hook: the hosted provider's requests go to the stand-in.
    await app.run('window.__brindlewickApiBases = { openai: arguments[0] };', provider.url);

    provider.reply(
      openAiToolCalls('Here is a roadmap.', [
        ['add_phase', { name: 'Foundations' }],
        ['add_phase', { name: 'Launch' }],
        ['add_item', { title: 'Set up CI', phase_id: 'phase_1700000000001', type: 'task', priority: 'high' }],
        ['add_item', { title: 'Payment flow', phase_id: 'phase_1700000000002', type: 'feature' }],
        ['add_item', { title: 'Fix login bug', phase_id: 'phase_1700000000001', type: 'bug' }],
      ]),
      { body: { choices: [{ message: { content: 'Created 2 phases and 3 items.' } }] } },
    );

    await (await driver.findElement(By.css('[data-testid="tool-assistant"]'))).click();
    // The panel's module is loaded when the assistant is first opened.
    const input = await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-input"]')))[0], 'the chat input');
    await waitFor(() => input.isEnabled(), 'the enabled input');
    await input.click();
    await input.sendKeys('Create a roadmap for the shop', Key.ENTER);

    const messages = await driver.findElement(By.css('[data-testid="assistant-messages"]'));
    await waitFor(async () => (await messages.getText()).includes('✓ Item "Fix login bug" created'), 'the results in the chat');
    assert.match(await messages.getText(), /Created 2 phases and 3 items\./);
    assert.equal(provider.requests.filter((r) => r.url === '/v1/chat/completions').length, 2);
    const first = provider.requests.find((r) => r.url === '/v1/chat/completions');
    assert.equal(first.headers.authorization, 'Bearer sk-e2e');
    assert.equal(first.json.tools.length, 11);

    const doc = await waitFor(() => {
      const data = JSON.parse(fs.readFileSync(dataFile(), 'utf8'));
      return data.items.length === 3 && data.chatMessages.length === 2 && !data.chatMessages[1].content.endsWith('\n') ? data : null;
    }, 'the roadmap in project.json');
    const phaseId = (name) => doc.phases.find((p) => p.name === name).id;
    assert.deepEqual(
      doc.phases.map((p) => p.name),
      ['MVP', 'Foundations', 'Launch'],
    );
    assert.deepEqual(
      doc.items.map((i) => [i.title, i.phase, i.type, i.priority, i.status]),
      [
        ['Set up CI', phaseId('Foundations'), 'task', 'high', 'open'],
        ['Payment flow', phaseId('Launch'), 'feature', 'medium', 'open'],
        ['Fix login bug', phaseId('Foundations'), 'bug', 'medium', 'open'],
      ],
    );
    assert.equal(doc.chatMessages[0].content, 'Create a roadmap for the shop');

    // The board shows each item under the phase the model meant (the floating panel closes first).
    await (await driver.findElement(By.css('[data-testid="tool-assistant"]'))).click();
    await (await driver.findElement(By.css('[data-testid="nav-tasks"]'))).click();
    const boardPhases = () =>
      app.run(`return Object.fromEntries([...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="phase"]')].map((phase) => [
        phase.querySelector('[data-testid="phase-name"]')?.textContent,
        [...phase.querySelectorAll('[data-testid="item-title"]')].map((e) => e.textContent),
      ]))`);
    const expected = { MVP: [], Foundations: ['Set up CI', 'Fix login bug'], Launch: ['Payment flow'] };
    // Phases added while the board was closed start folded: open the two new ones.
    for (const name of ['Foundations', 'Launch']) {
      const phase = await waitFor(
        () =>
          app.driver.executeScript(
            `return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="phase"]')]
             .find((p) => p.querySelector('[data-testid="phase-name"]')?.textContent === arguments[0]) ?? null`,
            name,
          ),
        `the phase ${name}`,
      );
      await (await phase.findElement(By.css('[data-testid="phase-toggle"]'))).click();
    }
    const sorted = (phases) => JSON.stringify(Object.entries(phases).sort(([a], [b]) => a.localeCompare(b)));
    await waitFor(async () => sorted(await boardPhases()) === sorted(expected), 'the roadmap on the board');
  });
});

describe('assistant: on a local Ollama server the model acts, or says why it cannot', () => {
  let app;
  let ollama;
  let projectDir;
  const dataFile = () => path.join(projectDir, '.brindlewick', 'project.json');

  before(async () => {
    ollama = await startProviderServer();
    projectDir = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bw-ollama-')), 'Shop');
    fs.mkdirSync(projectDir);
    app = await launchApp({ dialogAnswers: [projectDir], settings: { llm: { provider: 'ollama', ollamaUrl: ollama.url } } });
  });
  after(async () => {
    await app?.close();
    await ollama?.close();
    fs.rmSync(path.dirname(projectDir), { recursive: true, force: true });
  });

  it('applies the tool calls of a model that has tools, and answers in text with the hint for one that has none', async () => {
    const { driver } = app;
    const open = await waitFor(async () => (await driver.findElements(By.css('[data-testid="welcome-open"]')))[0], 'the welcome screen');
    await open.click();
    await waitFor(() => fs.existsSync(dataFile()), 'project.json');

    ollama.reply(
      ollamaLines(
        { content: 'Planning the shop.' },
        { tool_calls: [ollamaCall('add_phase', { name: 'Foundations' })] },
        { tool_calls: [ollamaCall('add_item', { title: 'Set up CI', phase_id: 'phase_1', type: 'task', priority: 'high' })] },
      ),
      ollamaLines({ content: 'Created one phase and one item.' }),
    );
    await (await driver.findElement(By.css('[data-testid="tool-assistant"]'))).click();
    const input = await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-input"]')))[0], 'the chat input');
    await waitFor(() => input.isEnabled(), 'the enabled input');
    await input.click();
    await input.sendKeys('Plan a roadmap', Key.ENTER);

    const messages = await driver.findElement(By.css('[data-testid="assistant-messages"]'));
    await waitFor(async () => (await messages.getText()).includes('✓ Item "Set up CI" created'), 'the results in the chat');
    assert.match(await messages.getText(), /Created one phase and one item\./);
    const chats = ollama.requests.filter((r) => r.url === '/api/chat');
    assert.equal(chats.length, 2);
    assert.equal(chats[0].json.tools.length, 11);
    assert.equal(chats[0].json.stream, true);
    assert.equal(chats[0].headers.authorization, undefined);
    assert.equal(await app.run(`return document.querySelector('[data-testid="assistant-no-tools"]') === null`), true);

    const doc = await waitFor(() => {
      const data = JSON.parse(fs.readFileSync(dataFile(), 'utf8'));
      return data.items.length === 1 ? data : null;
    }, 'the item in project.json');
    const foundations = doc.phases.find((p) => p.name === 'Foundations');
    assert.ok(foundations, 'the phase in project.json');
    assert.deepEqual(
      doc.items.map((i) => [i.title, i.phase, i.priority]),
      [['Set up CI', foundations.id, 'high']],
    );

    // On the board, under its phase (added while the board was closed, so folded at first).
    await (await driver.findElement(By.css('[data-testid="tool-assistant"]'))).click();
    await (await driver.findElement(By.css('[data-testid="nav-tasks"]'))).click();
    const phase = await waitFor(
      () =>
        driver.executeScript(
          `return [...document.querySelectorAll('[data-testid="view-tasks"] [data-testid="phase"]')]
           .find((p) => p.querySelector('[data-testid="phase-name"]')?.textContent === 'Foundations') ?? null`,
        ),
      'the phase on the board',
    );
    await (await phase.findElement(By.css('[data-testid="phase-toggle"]'))).click();
    await waitFor(
      async () =>
        (await driver.executeScript(
          `return [...arguments[0].querySelectorAll('[data-testid="item-title"]')].map((e) => e.textContent).join()`,
          phase,
        )) === 'Set up CI',
      'the item under its phase',
    );

    // A model without tools: the server refuses them, the reply comes in text with the reason.
    ollama.reply(
      { status: 400, body: { error: 'registry.ollama.ai/library/llama3.2:3b does not support tools' } },
      ollamaLines({ content: 'Phase 2 could cover ' }, { content: 'payments.' }),
    );
    await (await driver.findElement(By.css('[data-testid="tool-assistant"]'))).click();
    const again = await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-input"]')))[0], 'the chat input');
    await again.click();
    await again.sendKeys('What comes next?', Key.ENTER);
    const hint = await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-no-tools"]')))[0], 'the hint');
    assert.match(await hint.getText(), /do not support tool use/);
    await waitFor(
      async () =>
        (await driver.findElement(By.css('[data-testid="assistant-messages"]')).getText()).includes('Phase 2 could cover payments.'),
      'the plain reply',
    );
    const last = ollama.requests.filter((r) => r.url === '/api/chat').slice(-2);
    assert.deepEqual(
      last.map((r) => Array.isArray(r.json.tools)),
      [true, false],
    );

    // The text of a reply shows while it streams through the app, before the server has finished.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    ollama.reply(ollamaLinesHeld([{ content: 'First words' }], () => held, [{ content: ', then the rest.' }]));
    await again.click();
    await again.sendKeys('Tell me more', Key.ENTER);
    try {
      await waitFor(
        async () => (await driver.findElement(By.css('[data-testid="assistant-messages"]')).getText()).includes('First words'),
        'the first words while the reply streams',
      );
    } finally {
      release();
    }
    await waitFor(
      async () =>
        (await driver.findElement(By.css('[data-testid="assistant-messages"]')).getText()).includes('First words, then the rest.'),
      'the whole reply',
    );
  });
});

describe('assistant: a changed Ollama address reaches every open window at once', () => {
  let app;
  let first;
  let second;
  const settingsFile = () => path.join(app.dir, 'data', 'com.moltar.brindlewick', 'settings.json');

  before(async () => {
    first = await startProviderServer();
    second = await startProviderServer();
    app = await launchApp({ settings: { llm: { provider: 'ollama', ollamaUrl: first.url } } });
  });
  after(async () => {
    await app?.close();
    await first?.close();
    await second?.close();
  });

  const find = (css) => app.driver.findElement(By.css(css));
  const exists = async (css) => (await app.driver.findElements(By.css(css))).length > 0;
  const ollamaStatus = async () => {
    const status = await app.driver.findElements(By.css('[data-testid="settings-ollama-status"]'));
    return status[0] ? status[0].getText() : '';
  };
  const openAiSettings = async () => {
    await find('[data-testid="nav-settings"]').click();
    await waitFor(() => exists('[data-testid="settings-view"]'), 'the Settings view');
    await find('[data-section="ai"]').click();
    return waitFor(async () => (await app.driver.findElements(By.css('[data-testid="settings-ollama-url"]')))[0], 'the address field');
  };

  it('types the new address in one window; the next request of another, already open, goes there', async () => {
    assert.deepEqual(await app.invoke('open_new_window'), { ok: true, value: null });
    const main = await app.driver.getWindowHandle();
    const other = await app.switchToLabel('window-2');
    await app.waitForPage();
    await app.driver.switchTo().window(main);

    const field = await openAiSettings();
    await waitFor(async () => (await ollamaStatus()).startsWith('✓ Connected'), 'the first server connected');
    await field.click();
    await app.driver.actions().sendKeys(Key.HOME).keyDown(Key.SHIFT).sendKeys(Key.END).keyUp(Key.SHIFT).sendKeys(second.url).perform();
    await waitFor(() => JSON.parse(fs.readFileSync(settingsFile(), 'utf8')).llm?.ollamaUrl === second.url, 'the address in settings.json');
    // The window that changed it finds the new server at once.
    await waitFor(() => second.requests.some((r) => r.url === '/api/tags'), 'the new server asked');
    await waitFor(async () => (await ollamaStatus()).startsWith('✓ Connected'), 'the new server connected');

    // The other window loaded its page before the change; its next request reaches the new server.
    const firstSeen = first.requests.length;
    const secondSeen = second.requests.length;
    await app.driver.switchTo().window(other);
    await openAiSettings();
    await waitFor(() => second.requests.length > secondSeen, 'the request of window-2 at the new server');
    await waitFor(async () => (await ollamaStatus()).startsWith('✓ Connected'), 'window-2 connected');
    assert.equal(first.requests.length, firstSeen);
    await app.driver.switchTo().window(main);
  });
});
