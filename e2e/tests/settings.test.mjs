import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';

describe('Settings view in the real app', () => {
  let app;
  let root;
  let projectDir;
  const settingsFile = () => path.join(app.dir, 'data', 'com.moltar.brindlewick', 'settings.json');
  const modelStore = () => path.join(app.dir, 'data', 'com.brindlewick.app', 'whisper-models');
  const saved = () => {
    try {
      return JSON.parse(fs.readFileSync(settingsFile(), 'utf8'));
    } catch {
      return null;
    }
  };
  const find = (css) => app.driver.findElement(By.css(css));
  const exists = (css) => app.run(`return !!document.querySelector(arguments[0])`, css);
  const section = async (id) => {
    await find(`[data-section="${id}"]`).click();
    await waitFor(() => exists(`[data-testid="settings-section-${id}"]`), `the ${id} section`);
  };

  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-settings-'));
    projectDir = path.join(root, 'Shop');
    fs.mkdirSync(projectDir);
    fs.writeFileSync(path.join(projectDir, 'CLAUDE.md'), '# House rules\nRun the tests first.\n');
    app = await launchApp({ dialogAnswers: [projectDir], settings: { whisperModel: 'small', showCommandBar: true } });
    // Two downloaded models in the model store (any content will do for listing and deleting).
    fs.mkdirSync(modelStore(), { recursive: true });
    fs.writeFileSync(path.join(modelStore(), 'ggml-small.bin'), 'x');
    fs.writeFileSync(path.join(modelStore(), 'ggml-medium.bin'), 'x');

    await waitFor(() => exists('[data-testid="welcome-open"]'), 'the welcome screen');
    await find('[data-testid="welcome-open"]').click();
    await waitFor(() => fs.existsSync(path.join(projectDir, '.brindlewick', 'project.json')), 'the project data');
    await find('[data-testid="nav-settings"]').click();
    await waitFor(() => exists('[data-testid="settings-view"]'), 'the Settings view');
  });
  afterEach(async (t) => {
    if (!process.env.BW_E2E_SHOTS) return;
    const shot = await app.screenshot();
    fs.writeFileSync(path.join(process.env.BW_E2E_SHOTS, `settings-${t.name.replace(/\W+/g, '-')}.png`), shot, 'base64');
  });
  after(async () => {
    await app?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('saves a clicked mode and a ticked checkbox to settings.json and says so', async () => {
    await find('[data-testid="settings-section-appearance"] [data-value="dark"]').click();
    await waitFor(() => exists('[data-testid="settings-saved"]'), 'the saved indicator');
    await waitFor(() => saved()?.theme?.mode === 'dark', 'the mode in settings.json');
    assert.equal(await app.run(`return document.documentElement.getAttribute('data-theme')`), 'dark');

    await section('terminal');
    await find('[data-testid="settings-command-bar"]').click();
    await waitFor(() => saved()?.showCommandBar === false, 'the command bar off in settings.json');
    await find('[data-testid="settings-terminal-notifications"]').click();
    await waitFor(() => saved()?.terminalNotifications === false, 'terminal notifications off in settings.json');
    await find('[data-testid="settings-font-size"]').sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT);
    await waitFor(() => saved()?.terminalFontSize === 16, 'the font size in settings.json');
    await find('[data-font="System Monospace"]').click();
    await waitFor(() => saved()?.terminalFontFamily === 'monospace', 'the font in settings.json');
  });

  it('deleting the active Whisper model removes the file and selects the other downloaded one', async () => {
    await section('voice');
    const row = (name) => `[data-testid="settings-whisper-models"] [data-model="${name}"]`;
    await waitFor(async () => (await find(row('small')).getAttribute('class')).includes('active'), 'small active');
    await find(`${row('small')} button[title="Delete model"]`).click();
    await waitFor(() => !fs.existsSync(path.join(modelStore(), 'ggml-small.bin')), 'the model file gone');
    await waitFor(() => saved()?.whisperModel === 'medium', 'medium selected in settings.json');
    await waitFor(async () => (await find(row('medium')).getAttribute('class')).includes('active'), 'medium shown active');
  });

  it('adds the project reference to an existing CLAUDE.md and keeps the house rules', async () => {
    await section('integrations');
    const button = '[data-testid="settings-write-context"]';
    // The written mark shows for a moment only; a loaded machine may not poll while it shows, so
    // every label the button takes is recorded as it changes.
    const recordLabels = () =>
      app.run(
        `const button = document.querySelector(arguments[0]);
         window.__labels = [];
         new MutationObserver(() => window.__labels.push(button.textContent)).observe(button, { childList: true, subtree: true, characterData: true });`,
        button,
      );
    const markShown = () => waitFor(async () => (await app.run('return window.__labels')).includes('✓ Save'), 'the written mark');
    await recordLabels();
    await find(button).click();
    await markShown();
    const text = fs.readFileSync(path.join(projectDir, 'CLAUDE.md'), 'utf8');
    assert.ok(text.startsWith('# House rules\nRun the tests first.\n\n# Project Context\n'), text);
    assert.ok(text.endsWith('\nProject: Shop\n'), text);
    // A second write finds the reference and leaves the file as it is.
    await waitFor(async () => (await find(button).getText()) === 'Write to CLAUDE.md', 'the button label back');
    await recordLabels();
    await find(button).click();
    await markShown();
    assert.equal(fs.readFileSync(path.join(projectDir, 'CLAUDE.md'), 'utf8'), text);
  });

  it('keeps the section when the view is left and opened again', async () => {
    await section('shortcuts');
    await find('[data-testid="nav-terminal"]').click();
    await waitFor(async () => !(await exists('[data-testid="settings-view"]')), 'the Settings view gone');
    await find('[data-testid="nav-settings"]').click();
    await waitFor(() => exists('[data-testid="settings-section-shortcuts"]'), 'the shortcuts again');
    const cells = await app.driver.findElements(By.css('[data-testid="settings-shortcuts"] tr:first-child td'));
    assert.deepEqual(await Promise.all(cells.map((cell) => cell.getText())), ['Ctrl+Shift+F', 'Search']);
  });

  it("two windows changing settings at once keep both windows' changes, on disk and after a reload", async () => {
    await section('appearance');
    assert.deepEqual(await app.invoke('open_new_window'), { ok: true, value: null });
    const main = await app.driver.getWindowHandle();
    const second = await app.switchToLabel('window-2');
    await app.waitForPage();
    // A window without a project asks which one to show once it has read the list; this one shows none.
    const dismissPicker = async () => {
      const shown = await waitFor(
        () =>
          app.run(`return document.querySelector('[data-testid="picker-cancel"]') ? 'picker'
                         : document.querySelector('[data-testid="project-button"]')?.textContent.includes('Shop') && 'project'`),
        'the project picker or the project',
      );
      if (shown !== 'picker') return;
      await find('[data-testid="picker-cancel"]').click();
      await waitFor(async () => !(await exists('[data-testid="picker-cancel"]')), 'the picker closed');
    };
    await dismissPicker();
    await find('[data-testid="nav-settings"]').click();
    await waitFor(() => exists('[data-testid="settings-view"]'), 'the Settings view of window-2');
    await section('terminal');
    const before = saved();
    const url = 'http://127.0.0.1:11999';
    const fontSize = before.terminalFontSize + 3;
    const courier = '"Courier New", monospace';
    assert.notEqual(before.theme.mode, 'light');
    assert.notEqual(before.terminalFontFamily, courier);

    // Each step is a real click or key in one window, and the other window acts at once, without
    // waiting for the last one's saves, so the two windows' saves overlap.
    const inMain = () => app.driver.switchTo().window(main);
    const inSecond = () => app.driver.switchTo().window(second);
    await inMain();
    await find('[data-testid="settings-section-appearance"] [data-value="light"]').click();
    await inSecond();
    await find('[data-testid="settings-font-size"]').sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT);
    await inMain();
    await find('[data-section="ai"]').click();
    const urlField = await waitFor(
      async () => (await app.driver.findElements(By.css('[data-testid="settings-ollama-url"]')))[0],
      'the Ollama address field',
    );
    // The old address selected with Shift+End, then typed over: every key is a change of its own.
    await urlField.click();
    await app.driver.actions().sendKeys(Key.HOME).keyDown(Key.SHIFT).sendKeys(Key.END).keyUp(Key.SHIFT).sendKeys(url).perform();
    await inSecond();
    await find('[data-testid="settings-command-bar"]').click();
    await find('[data-font="Courier New"]').click();

    const landed = (doc) =>
      doc?.theme?.mode === 'light' &&
      doc.terminalFontSize === fontSize &&
      doc.llm?.ollamaUrl === url &&
      doc.showCommandBar === !before.showCommandBar &&
      doc.terminalFontFamily === courier;
    await waitFor(() => landed(saved()), "both windows' changes in settings.json", 20000);
    // What neither window touched is still there.
    assert.equal(saved().whisperModel, before.whisperModel);

    // After a reload, each window shows every change, its own and the other's.
    for (const handle of [main, second]) {
      await app.driver.switchTo().window(handle);
      await app.driver.navigate().refresh();
      await app.waitForPage();
      await dismissPicker();
      await find('[data-testid="nav-settings"]').click();
      await waitFor(() => exists('[data-testid="settings-view"]'), 'the Settings view');
      await section('terminal');
      await waitFor(
        async () => (await app.run(`return document.documentElement.getAttribute('data-theme')`)) === 'light',
        'the light mode',
      );
      await waitFor(
        async () => (await find('[data-testid="settings-font-size"]').getAttribute('value')) === String(fontSize),
        'the font size',
      );
      assert.equal(await find('[data-testid="settings-command-bar"]').isSelected(), !before.showCommandBar);
      assert.match(await find('[data-font="Courier New"]').getAttribute('class'), /\bactive\b/);
      await section('ai');
      assert.equal(await find('[data-testid="settings-ollama-url"]').getAttribute('value'), url);
    }
    await inSecond();
    // The window closes after this script has answered: a window that closes while the driver waits
    // for the script's result leaves the driver without one.
    await app.run(`setTimeout(() => bw.shell('window.close'), 100)`);
    await inMain();
    await waitFor(async () => (await app.invoke('list_windows')).value.length === 1, 'window-2 closed');
  });
});

// One download per model in the whole app: a second window asking for the same model gets no second
// download, and both windows show the one that runs.
describe('Whisper model downloads in the real app', () => {
  const size = 10_000_000;
  const firstPart = 5_000_000; // 1 % of the small model's nominal 466 MB
  let app;
  let server;
  let requests = [];
  let release;
  const released = new Promise((resolve) => (release = resolve));

  before(async () => {
    // A model repository on loopback that sends half of the model, then the rest when the test says.
    server = http.createServer(async (request, response) => {
      requests.push(request.url);
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(size) });
      response.write(Buffer.alloc(firstPart, 0x5a));
      await released;
      response.end(Buffer.alloc(size - firstPart, 0x5a));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    app = await launchApp({ settings: { whisperProvider: 'local', whisperModelBaseUrl: `http://127.0.0.1:${server.address().port}/` } });
  });
  after(async () => {
    release();
    await app?.close();
    server?.closeAllConnections();
    server?.close();
  });

  it('two windows asking for the same model: one download, one intact model file, progress in both', async () => {
    const store = path.join(app.dir, 'data', 'com.brindlewick.app', 'whisper-models');
    const row = (name) => `[data-testid="settings-whisper-models"] [data-model="${name}"]`;
    const progress = () =>
      app.run(`return document.querySelector('${row('small')} [data-testid="settings-download-progress"]')?.textContent ?? null`);
    const openVoiceSettings = async () => {
      await waitFor(() => app.run(`return !!document.querySelector('[data-testid="nav-settings"]')`), 'the sidebar');
      await app.driver.findElement(By.css('[data-testid="nav-settings"]')).click();
      await waitFor(() => app.run(`return !!document.querySelector('[data-section="voice"]')`), 'the Settings view');
      await app.driver.findElement(By.css('[data-section="voice"]')).click();
      await waitFor(() => app.run(`return !!document.querySelector('${row('small')} button[title="Download model"]')`), 'the model list');
    };
    const main = await app.driver.getWindowHandle();
    await openVoiceSettings();
    assert.deepEqual(await app.invoke('open_new_window'), { ok: true, value: null });
    const second = await app.switchToLabel('window-2');
    await app.waitForPage();
    await openVoiceSettings();

    await app.driver.switchTo().window(main);
    await app.driver.findElement(By.css(`${row('small')} button[title="Download model"]`)).click();
    await waitFor(async () => (await progress())?.includes('1%'), 'the progress in the window that asked');

    // The other window follows the running download, and asking the host once more starts none.
    await app.driver.switchTo().window(second);
    await waitFor(async () => (await progress())?.includes('1%'), 'the progress in the other window');
    assert.deepEqual(await app.invoke('download_whisper_model', { modelName: 'small' }), { ok: false, error: 'already downloading' });

    release();
    for (const handle of [second, main]) {
      await app.driver.switchTo().window(handle);
      await waitFor(
        () => app.run(`return !!document.querySelector('${row('small')} button[title="Delete model"]')`),
        'the downloaded model',
      );
      assert.equal(await progress(), null);
    }
    assert.deepEqual(requests, ['/ggml-small.bin']);
    assert.deepEqual(fs.readdirSync(store), ['ggml-small.bin']);
    const model = fs.readFileSync(path.join(store, 'ggml-small.bin'));
    assert.equal(model.length, size);
    assert.ok(
      model.every((byte) => byte === 0x5a),
      'the model is what the server sent',
    );
  });
});
