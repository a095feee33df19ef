import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { newTab, typeInto, waitForScreen } from './terminal-helpers.mjs';

describe('global search in the real app', () => {
  let app;
  let root;
  const find = (css) => app.driver.findElement(By.css(css));
  const text = (css) => app.run(`return document.querySelector(arguments[0])?.textContent ?? null`, css);
  const value = (css) => app.run(`return document.querySelector(arguments[0])?.value ?? null`, css);
  const exists = (css) => app.run(`return !!document.querySelector(arguments[0])`, css);
  // Ctrl+Shift+F opens the palette wherever the focus is (plain Ctrl+F does too where it is free).
  const openPalette = async () => {
    await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('f').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    await waitFor(() => exists('[data-testid="palette-input"]'), 'the palette');
    await waitFor(() => app.run(`return document.activeElement?.dataset?.testid === 'palette-input'`), 'the focus in the palette');
  };
  const paletteRows = () =>
    app.run(
      `return [...document.querySelectorAll('[data-testid="palette-row"]')].map((row) => row.dataset.type + ':' + row.querySelector('.palette-title').textContent)`,
    );
  const editorSelection = () =>
    app.run(
      `const f = document.querySelector('[data-testid="view-docs"] textarea[data-testid="docs-textarea"]'); return f && document.activeElement === f ? [f.selectionStart, f.selectionEnd] : null`,
    );

  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-search-'));
    const projectDir = path.join(root, 'Zoo');
    fs.mkdirSync(path.join(projectDir, '.brindlewick'), { recursive: true });
    const stamp = '2026-01-01T00:00:00.000Z';
    fs.writeFileSync(
      path.join(projectDir, '.brindlewick', 'project.json'),
      JSON.stringify({
        phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
        items: [],
        notes: [
          {
            id: 'n1',
            title: 'Animals',
            content: 'The quagga is extinct.\nA second Quagga line.\n',
            tags: [],
            category: 'notes',
            createdAt: stamp,
            updatedAt: stamp,
          },
        ],
        chatMessages: [],
      }),
    );
    app = await launchApp({ dialogAnswers: [projectDir] });
    await waitFor(() => exists('[data-testid="welcome-open"]'), 'the welcome screen');
    await find('[data-testid="welcome-open"]').click();
    await waitFor(async () => (await text('[data-testid="project-button"]')) === 'Zoo', 'the project');
  });
  afterEach(async (t) => {
    if (!process.env.BW_E2E_SHOTS) return;
    const shot = await app.screenshot();
    fs.writeFileSync(path.join(process.env.BW_E2E_SHOTS, `search-${t.name.replace(/\W+/g, '-')}.png`), shot, 'base64');
  });
  after(async () => {
    await app?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('finds a word printed in a terminal and counts it there', async () => {
    const tab = await newTab(app);
    // The command line itself does not contain the word; only its output does.
    await typeInto(app, tab, "printf '%s%s\\n' zeb ra\n");
    await waitForScreen(app, tab, /^zebra$/m, 'the printed word');

    await openPalette();
    await app.driver.actions().sendKeys('ZEBRA').perform();
    await waitFor(async () => (await paletteRows()).length > 0, 'a result');
    assert.ok((await paletteRows()).every((row) => row.startsWith('terminal:')));
    await app.driver.actions().sendKeys(Key.ENTER).perform();

    await waitFor(() => exists('[data-testid="find-bar"]'), 'the find bar');
    assert.equal(await value('[data-testid="find-bar-input"]'), 'zebra');
    await waitFor(async () => (await text('[data-testid="find-bar-count"]')) === '1 match', 'the count in the terminal');
  });

  it('finds a word in a document, opens it and steps through the matches with wrap-around', async () => {
    await find('[data-testid="find-bar-close"]').click();
    await waitFor(async () => !(await exists('[data-testid="find-bar"]')), 'the find bar closed');

    await openPalette();
    await app.driver.actions().sendKeys('quagga').perform();
    await waitFor(async () => (await paletteRows()).includes('note:Animals'), 'the document');
    await app.driver.actions().sendKeys(Key.ENTER).perform();

    await waitFor(
      async () => (await app.run(`return document.querySelector('[data-testid="main"]').dataset.view`)) === 'docs',
      'the Docs view',
    );
    await waitFor(async () => (await text('[data-testid="find-bar-count"]')) === '2 matches', 'the count in the document');
    // Navigation found the first match; Enter goes on to the second and then wraps to the first.
    await waitFor(async () => JSON.stringify(await editorSelection()) === '[4,10]', 'the first match selected');
    await find('[data-testid="find-bar-input"]').sendKeys(Key.ENTER);
    await waitFor(async () => JSON.stringify(await editorSelection()) === '[32,38]', 'the second match selected');
    await find('[data-testid="find-bar-input"]').sendKeys(Key.ENTER);
    await waitFor(async () => JSON.stringify(await editorSelection()) === '[4,10]', 'the wrap to the first');
    await find('[data-testid="find-bar-input"]').sendKeys(Key.SHIFT, Key.ENTER);
    await waitFor(async () => JSON.stringify(await editorSelection()) === '[32,38]', 'the wrap back to the last');
  });

  it('opens a phase on the task board with the find bar counting there', async () => {
    await find('[data-testid="find-bar-close"]').click();
    await openPalette();
    await app.driver.actions().sendKeys('mvp').perform();
    await waitFor(async () => (await paletteRows()).includes('phase:MVP'), 'the phase');
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor(
      async () => (await app.run(`return document.querySelector('[data-testid="main"]').dataset.view`)) === 'tasks',
      'the Tasks view',
    );
    await waitFor(async () => (await value('[data-testid="find-bar-input"]')) === 'mvp', 'the query in the find bar');
    // The board filters by the find bar's text; a phase without matching tasks shows none of them.
    await waitFor(async () => (await text('[data-testid="find-bar-count"]')) !== '', 'a count on the board');
    // The count is of what the board shows: as many as the view's rendered text holds, and none for
    // the word printed in the hidden terminal.
    const shown = await app.run(
      `return document.querySelector('[data-testid="view-tasks"]').innerText.toLowerCase().split('mvp').length - 1`,
    );
    const countText = shown === 0 ? 'No matches' : `${shown} match${shown === 1 ? '' : 'es'}`;
    await waitFor(async () => (await text('[data-testid="find-bar-count"]')) === countText, 'the shown matches');
    await find('[data-testid="find-bar-input"]').sendKeys(Key.chord(Key.CONTROL, 'a'), 'zebra');
    await waitFor(async () => (await text('[data-testid="find-bar-count"]')) === 'No matches', 'no match for the hidden terminal');
    await find('[data-testid="find-bar-close"]').click();
    await waitFor(async () => !(await exists('[data-testid="find-bar"]')), 'the find bar closed');
  });
});
