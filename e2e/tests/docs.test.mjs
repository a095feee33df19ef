import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';

/** The element of the main Docs view with this test id whose title text is `text`. */
const byText = (testId, text) => `//*[@data-testid="view-docs"]//*[@data-testid="${testId}"][.//span[normalize-space()="${text}"]]`;

const xdndDrop = fileURLToPath(new URL('../lib/xdnd-drop.py', import.meta.url));
const pointerDrag = fileURLToPath(new URL('../lib/pointer-drag.py', import.meta.url));

// A 1×1 PNG, so the preview and the thumbnail have a real image to decode.
const PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e5d7bd1e0000000049454e44ae426082',
  'hex',
);

describe('Docs: documents, imported files and the editor in the real app', () => {
  let app;
  let root;
  let projectDir;
  const outside = (name) => path.join(root, 'outside', name);
  const assetsDir = () => path.join(projectDir, '.brindlewick', 'assets');
  const storedNames = () => (fs.existsSync(assetsDir()) ? fs.readdirSync(assetsDir()).sort() : []);
  const projectJson = () => fs.readFileSync(path.join(projectDir, '.brindlewick', 'project.json'), 'utf8');
  const find = (css) => app.driver.findElement(By.css(css));
  const listedFiles = () =>
    app.run(`return [...document.querySelectorAll('[data-testid="view-docs"] [data-testid="docs-file"]')].map((e) => e.title)`);
  const fileRow = (name) => find(`[data-testid="view-docs"] [data-testid="docs-file"][title="${name}"]`);
  /** What the stand-in for the system's opener was asked to open, one path a line. */
  const openerLog = () => path.join(root, 'bin', 'opened.txt');
  const opened = () => (fs.existsSync(openerLog()) ? fs.readFileSync(openerLog(), 'utf8').split('\n').filter(Boolean) : []);

  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-docs-'));
    projectDir = path.join(root, 'Shop');
    fs.mkdirSync(projectDir);
    fs.mkdirSync(path.join(root, 'outside'));
    fs.writeFileSync(outside('diagram.png'), PNG);
    fs.writeFileSync(outside('notes.txt'), 'first notes\n');
    fs.writeFileSync(outside('dropped.md'), '# dropped\n');
    fs.writeFileSync(outside('photo one.png'), PNG);
    fs.mkdirSync(path.join(root, 'bin'));
    fs.writeFileSync(path.join(root, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> "${openerLog()}"\n`, { mode: 0o755 });
    // The folder chooser, then the import dialog with two files.
    app = await launchApp({
      env: { PATH: `${path.join(root, 'bin')}:${process.env.PATH}` },
      dialogAnswers: [projectDir, [outside('diagram.png'), outside('notes.txt')]],
    });
    await waitFor(() => app.run(`return !!document.querySelector('[data-testid="welcome-open"]')`), 'the welcome screen');
    await find('[data-testid="welcome-open"]').click();
    await waitFor(() => fs.existsSync(path.join(projectDir, '.brindlewick', 'project.json')), 'the project data');
    await find('[data-testid="nav-docs"]').click();
    await waitFor(
      () => app.run(`return !!document.querySelector('[data-testid="view-docs"]:not([hidden]) [data-testid="docs-view"]')`),
      'the Docs view',
    );
  });
  // A failing step leaves a picture of the window for the one who reads the failure.
  afterEach(async (t) => {
    if (!process.env.BW_E2E_SHOTS) return;
    const shot = await app.screenshot();
    fs.writeFileSync(path.join(process.env.BW_E2E_SHOTS, `${t.name.replace(/\W+/g, '-')}.png`), shot, 'base64');
  });
  after(async () => {
    await app?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('creates a document from the add form with real keys', async () => {
    await find('[data-testid="docs-new-document"]').click();
    const title = find('[data-testid="docs-add-form"] input');
    await title.sendKeys('Guide', Key.ENTER);
    await waitFor(
      () => app.run(`return [...document.querySelectorAll('[data-testid="docs-row"]')].some((e) => e.textContent.includes('Guide'))`),
      'the new row',
    );
    await waitFor(() => JSON.parse(projectJson()).notes.some((note) => note.title === 'Guide'), 'the document in project.json');
  });

  it('imports two files by the dialog and lists them', async () => {
    await find('.docs-tabs button:nth-child(2)').click();
    await find('[data-testid="docs-import"]').click();
    await waitFor(async () => (await listedFiles()).length === 2, 'two listed files');
    assert.deepEqual([...(await listedFiles())].sort(), ['diagram.png', 'notes.txt']);
    assert.equal(storedNames().length, 2);
    assert.ok(storedNames().every((name) => /^\d{13}_/.test(name)));
  });

  it('renames a file in place on a double-click, which opens nothing; a single click opens it', async () => {
    await app.driver
      .actions()
      .doubleClick(await fileRow('notes.txt'))
      .perform();
    const field = find('[data-testid="view-docs"] [data-testid="docs-rename"]');
    await waitFor(() => app.run(`return document.activeElement?.dataset.testid === 'docs-rename'`), 'the rename field to take the focus');
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'));
    await field.sendKeys('meeting.txt');
    await field.sendKeys(Key.ENTER);
    await waitFor(async () => (await listedFiles()).includes('meeting.txt'), 'the new name in the list');
    assert.ok(storedNames().some((name) => name.endsWith('_meeting.txt')));
    assert.ok(!storedNames().some((name) => name.endsWith('_notes.txt')));

    // A single click opens the file in its application. Had the double-click opened anything, that
    // would have reached the opener before this.
    await (await fileRow('meeting.txt')).click();
    await waitFor(() => opened().length > 0, 'the opener to be asked');
    const meeting = storedNames().find((name) => name.endsWith('_meeting.txt'));
    assert.deepEqual(opened(), [path.join(assetsDir(), meeting)]);
  });

  it('embeds a file into the open document and the reference reaches project.json', async () => {
    await find('.docs-tabs button:nth-child(1)').click();
    const row = await waitFor(() => app.driver.findElement(By.xpath(byText('docs-row', 'Guide'))), 'the document row');
    await row.click();
    const editor = find('[data-testid="view-docs"] [data-testid="docs-textarea"]');
    await editor.sendKeys('Intro');
    await find('.docs-tabs button:nth-child(2)').click();
    // The row's menu button, shown while the pointer is over the row. (A right-click through the
    // driver is followed by a stray primary click, which a real right-click never gives.)
    const target = await fileRow('meeting.txt');
    await app.driver.actions().move({ origin: target }).perform();
    await target.findElement(By.css('button[title="Edit"]')).click();
    const embed = await waitFor(
      () => app.driver.findElement(By.xpath(`//*[@data-testid="docs-context-menu"]/button[normalize-space()="Embed in document"]`)),
      'the embed entry',
    );
    await embed.click();
    const stored = storedNames().find((name) => name.endsWith('_meeting.txt'));
    const reference = `[meeting.txt](.brindlewick/assets/${stored})`;
    await waitFor(async () => (await editor.getAttribute('value')) === `Intro\n${reference}`, 'the reference in the editor');
    await waitFor(
      () => JSON.parse(projectJson()).notes.find((note) => note.title === 'Guide')?.content === `Intro\n${reference}`,
      'the reference in project.json',
    );
  });

  it('bold and undo work with real keys in the editor', async () => {
    const editor = find('[data-testid="view-docs"] [data-testid="docs-textarea"]');
    await editor.sendKeys(Key.END, Key.ENTER);
    await editor.sendKeys(Key.chord(Key.CONTROL, 'b'));
    await waitFor(async () => (await editor.getAttribute('value')).endsWith('\n**text**'), 'the bold default text');
    // "text" is selected: typing replaces it.
    await editor.sendKeys('strong');
    await waitFor(async () => (await editor.getAttribute('value')).endsWith('\n**strong**'), 'the typed bold text');
    await editor.sendKeys(Key.chord(Key.CONTROL, 'z'));
    await waitFor(async () => !(await editor.getAttribute('value')).includes('strong'), 'the undone burst');
  });

  it('a line another program writes into project.json shows in the open editor, and typing afterwards keeps it', async () => {
    const editor = find('[data-testid="view-docs"] [data-testid="docs-textarea"]');
    const file = path.join(projectDir, '.brindlewick', 'project.json');
    // The agent starts from the file once the editor's last change (the undo) has been saved there;
    // a write racing a save that is still due is not what this test is about.
    const shown = await editor.getAttribute('value');
    await waitFor(
      () => JSON.parse(projectJson()).notes.find((note) => note.title === 'Guide')?.content === shown,
      "the editor's text in project.json",
    );
    const data = JSON.parse(projectJson());
    const guide = data.notes.find((note) => note.title === 'Guide');
    guide.content += '\nWritten by an agent';
    // As a coding agent writes it: the whole file, replaced.
    fs.writeFileSync(`${file}.agent`, JSON.stringify(data, null, 2));
    fs.renameSync(`${file}.agent`, file);
    await waitFor(async () => (await editor.getAttribute('value')).endsWith('\nWritten by an agent'), 'the outside line in the editor');

    // The caret stays where the user was typing, before the new line.
    await editor.sendKeys(' and checked');
    await waitFor(() => {
      const content = JSON.parse(projectJson()).notes.find((note) => note.title === 'Guide')?.content ?? '';
      return content.includes(' and checked\n') && content.endsWith('\nWritten by an agent');
    }, 'the outside line and the typed text in project.json');
  });

  it('files dropped onto the window from an X drag source are imported, also while the Tasks view is current', async () => {
    await find('[data-testid="nav-tasks"]').click();
    const title = (await app.invoke('list_windows')).value[0][1];
    execFileSync('/usr/bin/python3', [xdndDrop, title, 400, 300, outside('dropped.md'), outside('photo one.png')], { timeout: 30000 });
    await waitFor(
      () => storedNames().some((name) => name.endsWith('_dropped.md')) && storedNames().some((name) => name.endsWith('_photo one.png')),
      'both dropped files stored',
    );
    await find('[data-testid="nav-docs"]').click();
    await waitFor(async () => (await listedFiles()).length === 4, 'four listed files');
    assert.deepEqual([...(await listedFiles())].sort(), ['diagram.png', 'dropped.md', 'meeting.txt', 'photo one.png']);
    assert.equal(await app.run(`return !!document.querySelector('[data-testid="docs-drop-overlay"]')`), false);
  });

  it('a listed file dragged onto the editor with the pointer is referenced there', async () => {
    const editor = find('[data-testid="view-docs"] [data-testid="docs-textarea"]');
    const before = await editor.getAttribute('value');
    const centre = (css) =>
      app.run(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]`,
        css,
      );
    const [fromX, fromY] = await centre('[data-testid="view-docs"] [data-testid="docs-file"][title="diagram.png"]');
    const [toX, toY] = await centre('[data-testid="view-docs"] [data-testid="docs-textarea"]');
    const title = (await app.invoke('list_windows')).value[0][1];
    execFileSync('/usr/bin/python3', [pointerDrag, title, fromX, fromY, toX, toY], { timeout: 30000 });
    const stored = storedNames().find((name) => name.endsWith('_diagram.png'));
    await waitFor(
      async () => (await editor.getAttribute('value')).includes(`![diagram](.brindlewick/assets/${stored})\n`),
      'the reference from the drop',
    );
    assert.ok((await editor.getAttribute('value')).length > before.length);
    assert.equal(storedNames().length, 4);
  });

  it('previews an image with zoom keys outside text fields', async () => {
    await (await fileRow('diagram.png')).click();
    await waitFor(
      () => app.run(`return document.querySelector('[data-testid="docs-preview-image"]')?.naturalWidth === 1`),
      'the decoded image',
    );
    await app.driver.actions().sendKeys('+').perform();
    await waitFor(async () => (await find('[data-testid="docs-zoom"]').getText()) === '125%', 'the zoom');
    await app.driver.actions().sendKeys('0').perform();
    await waitFor(async () => (await find('[data-testid="docs-zoom"]').getText()) === '100%', 'the fit');
  });
});
