import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { openAiToolCalls, startProviderServer } from '../lib/provider-server.mjs';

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

  it('reaches the Ollama server of the settings and nothing else', async () => {
    const fetchFrom = (url) =>
      app.run(`return fetch(arguments[0]).then((r) => r.json()).then((j) => 'ok ' + j.models.length, (e) => 'failed ' + e.name);`, url);
    assert.equal(await fetchFrom(`${ollama.url}/api/tags`), 'ok 1');
    assert.match(await fetchFrom(`${other.url}/api/tags`), /^failed/);
    assert.equal(other.requests.length, 0);
    await waitFor(() => ollama.requests.length >= 1, 'the request at the Ollama server');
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
      // The provider's address is the local stand-in; the policy lets the page reach it as the Ollama server.
      settings: { llm: { provider: 'openai', apiKeys: { openai: 'sk-e2e' }, model: 'gpt-4.1', ollamaUrl: provider.url } },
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
    await (await driver.findElement(By.css('[data-testid="nav-roadmap"]'))).click();
    const boardPhases = () =>
      app.run(`return Object.fromEntries([...document.querySelectorAll('[data-testid="view-roadmap"] [data-testid="phase"]')].map((phase) => [
        phase.querySelector('[data-testid="phase-name"]')?.textContent,
        [...phase.querySelectorAll('[data-testid="item-title"]')].map((e) => e.textContent),
      ]))`);
    const expected = { MVP: [], Foundations: ['Set up CI', 'Fix login bug'], Launch: ['Payment flow'] };
    // Phases added while the board was closed start folded: open the two new ones.
    for (const name of ['Foundations', 'Launch']) {
      const phase = await waitFor(
        () =>
          app.driver.executeScript(
            `return [...document.querySelectorAll('[data-testid="view-roadmap"] [data-testid="phase"]')]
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
