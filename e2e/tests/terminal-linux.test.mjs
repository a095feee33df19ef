import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import {
  clickOn,
  commandBar,
  fakePrograms,
  loginPath,
  newTab,
  openProject,
  paneText,
  reloadWithSettings,
  runIn,
  tabIds,
  typeInto,
  waitForScreen,
} from './terminal-helpers.mjs';

const clipboardScript = fileURLToPath(new URL('../lib/clipboard.py', import.meta.url));

/** Owns the X clipboard with `text` until the returned function is called. */
async function holdClipboard(text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bw-clipboard-')), 'text');
  fs.writeFileSync(file, text);
  const helper = spawn('/usr/bin/python3', [clipboardScript, file], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, NO_AT_BRIDGE: '1' },
  });
  await new Promise((resolve, reject) => {
    helper.stdout.once('data', resolve);
    helper.once('exit', (code) => reject(new Error(`the clipboard helper ended with ${code}`)));
  });
  return () => {
    helper.kill();
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  };
}

const ticks = (text) => [...text.matchAll(/^tick-(\d+)$/gm)].map((m) => Number(m[1]));

// What a stock Debian machine gives a new user: no en_US.UTF-8 locale, bash, the clipboard.
describe('terminals on a Linux machine', () => {
  let app;
  let folder;
  let fakes;
  // A folder whose name erases the typed line (Ctrl-U) and then runs a command of its own.
  const trap = 'p\x15touch pwned\r';
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-linux-'));
    fs.mkdirSync(path.join(folder, trap));
    fakes = fakePrograms(['claude']);
    // The locale a user may well have set, although the machine does not have it.
    app = await launchApp({
      env: { SHELL: '/bin/bash', LANG: 'en_US.UTF-8', LC_ALL: 'en_US.UTF-8' },
      dialogAnswers: [path.join(folder, trap)],
    });
    loginPath(app, fakes.bin);
    // A known project that is not open: the terminal view shows.
    await reloadWithSettings(app, [{ name: 'elsewhere', path: folder }]);
  });
  after(async () => {
    await app?.close();
    fs.rmSync(folder, { recursive: true, force: true });
    fs.rmSync(fakes.bin, { recursive: true, force: true });
  });

  it('keeps non-ASCII input whole and shows no locale warning', async () => {
    const id = await newTab(app);
    await runIn(app, id, 'x="ä€ß"; echo "len=${#x} $x"', /^len=3 ä€ß$/m);
    assert.doesNotMatch(await paneText(app, id), /setlocale|warning/);
  });

  it('leaves Ctrl+W and Ctrl+D to the shell: a word is deleted, a nested shell ends, the tab stays', async () => {
    const id = await newTab(app);
    const before = await tabIds(app);
    // Ctrl+W deletes the word before the cursor; Enter then runs what is left.
    await typeInto(app, id, 'echo keep gone');
    await typeInto(app, id, Key.chord(Key.CONTROL, 'w'));
    await typeInto(app, id, '\n');
    await waitForScreen(app, id, /^keep$/m, 'the echo without the deleted word');
    assert.doesNotMatch(await paneText(app, id), /gone$/m);
    assert.deepEqual(await tabIds(app), before);

    const [, outer] = await runIn(app, id, 'echo outer-$$', /^outer-(\d+)$/m);
    await runIn(app, id, "PS1='nested> ' bash --norc --noprofile", /^nested>$/m);
    const [, inner] = await runIn(app, id, 'echo inner-$$', /^inner-(\d+)$/m);
    assert.notEqual(inner, outer);
    // Ctrl+D at an empty prompt ends the inner shell; the outer one answers again.
    await typeInto(app, id, Key.chord(Key.CONTROL, 'd'));
    await runIn(app, id, 'echo back-$$', new RegExp(`^back-${outer}$`, 'm'));
    assert.deepEqual(await tabIds(app), before);
    assert.equal(await app.run(`return !!document.querySelector('.terminal-divider')`), false, 'Ctrl+D opened a split');
  });

  it('opens a tab, splits and closes a tab with the Linux keys', async () => {
    const id = await newTab(app);
    await app.driver.findElement(By.css(`.terminal-pane[data-terminal-id="${id}"] .xterm-screen`)).click();
    const ctrlShift = (key) =>
      app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    const before = await tabIds(app);
    await ctrlShift('t');
    const added = await waitFor(async () => (await tabIds(app)).find((tab) => !before.includes(tab)), 'a tab from Ctrl+Shift+T');
    await waitForScreen(app, added, /\S/, 'its prompt');
    await ctrlShift('e');
    await waitFor(() => app.run(`return !!document.querySelector('.terminal-divider.vertical')`), 'a split side by side');
    await ctrlShift('o');
    await waitFor(() => app.run(`return !!document.querySelector('.terminal-divider.horizontal')`), 'the split stacked');
    await ctrlShift('o');
    await waitFor(() => app.run(`return !document.querySelector('.terminal-divider')`), 'the split closed');
    await ctrlShift('w');
    await waitFor(async () => !(await tabIds(app)).includes(added), 'the tab closed by Ctrl+Shift+W');
    await app.driver.actions().keyDown(Key.ALT).sendKeys('1').keyUp(Key.ALT).perform();
    await waitFor(
      () => app.run(`return document.querySelector('.terminal-tab.active')?.dataset.tabId === arguments[0]`, before[0]),
      'Alt+1 to show the first tab',
    );
  });

  it('passes a pasted megabyte whole to an echoing program while another pane keeps printing', async () => {
    const before = await tabIds(app);
    const first = await newTab(app);
    // A second pane that prints all the time.
    await app.driver.findElement(By.css('button[title^="Split vertical"]')).click();
    await app.driver.findElement(By.xpath(`//div[contains(@class, 'terminal-picker')]//button[contains(., 'New Terminal')]`)).click();
    const printer = await waitFor(async () => (await tabIds(app)).find((id) => id !== first && !before.includes(id)), 'the second tab');
    await waitForScreen(app, printer, /\S/, 'a prompt');
    await runIn(app, printer, 'i=0; while :; do i=$((i+1)); echo tick-$i; sleep 0.1; done', /^tick-2$/m);

    // Lines of 99 characters and a line feed: the terminal's line editor holds at most 4095 per line.
    const line = (n) => `${String(n).padStart(8, '0')} ${'abcdefghijklmnopqrstuvwxyz'.repeat(4).slice(0, 89)}\n`;
    let text = '';
    for (let n = 0; text.length < 1 << 20; n++) text += line(n);
    const received = path.join(folder, 'received');
    // tee prints all it reads, so it stops reading whenever nobody reads the terminal.
    await runIn(app, first, `tee '${received}'; echo "bytes=$(wc -c < '${received}')"`, /tee /);

    const release = await holdClipboard(text);
    try {
      const tickBefore = Math.max(...ticks(await paneText(app, printer)));
      await app.driver.findElement(By.css(`.terminal-pane[data-terminal-id="${first}"] .xterm-screen`)).click();
      // Ctrl+Shift+V: the paste key of Linux terminals.
      await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('v').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      // The file counts: the screen shows less, as the terminal drops echoes it has no room for.
      const size = () => (fs.existsSync(received) ? fs.statSync(received).size : 0);
      await waitFor(() => size() >= text.length, 'the whole paste in the file', 120000);
      const during = Math.max(...ticks(await paneText(app, printer)));
      assert.ok(during > tickBefore, `the other pane printed nothing during the paste (tick ${tickBefore} → ${during})`);
    } finally {
      release();
    }
    await typeInto(app, first, Key.chord(Key.CONTROL, 'd'));
    await waitForScreen(app, first, new RegExp(`^bytes=${text.length}$`, 'm'), 'the byte count');
    assert.equal(fs.readFileSync(received, 'utf8'), text);
  });

  it('goes on in every tab while programs whose names are cut or not text run, and names them readably', async () => {
    // The kernel keeps 15 bytes of a program's name, which cuts the eighth Cyrillic letter in two; a
    // file name may hold a byte that is no text at all.
    const scripts = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-names-'));
    const loop = (stop) => `#!/bin/sh\nwhile [ ! -e '${stop}' ]; do echo tick; sleep 0.3; done\necho "ended $0"\n`;
    fs.writeFileSync(path.join(scripts, 'проверкаскрипта'), loop(path.join(scripts, 'stop1')), { mode: 0o755 });
    fs.writeFileSync(
      Buffer.concat([Buffer.from(`${scripts}/bad`), Buffer.from([0xff]), Buffer.from('name')]),
      loop(path.join(scripts, 'stop2')),
      {
        mode: 0o755,
      },
    );
    const tooltip = (id) =>
      app.run(`return document.querySelector('.terminal-tab[data-tab-id="' + arguments[0] + '"] [data-activity]')?.title ?? null`, id);
    try {
      const other = await newTab(app);
      const busy = await newTab(app);
      await runIn(app, busy, `cd '${scripts}' && echo in-scripts`, /^in-scripts$/m);
      await typeInto(app, busy, './проверкаскрипта; ./bad*name\n');
      await waitFor(async () => (await tooltip(busy)) === 'проверк is working', 'the Cyrillic name on the mark');
      fs.writeFileSync(path.join(scripts, 'stop1'), '');
      await waitFor(async () => (await tooltip(busy)) === 'bad\ufffdname is working', 'the name with FF on the mark');

      // Every tab, and a new one, still answers.
      await clickOn(app, `.terminal-tab[data-tab-id="${other}"]`);
      await runIn(app, other, 'echo other-$((1+1))', /^other-2$/m);
      const added = await newTab(app);
      await runIn(app, added, 'echo added-$((2+2))', /^added-4$/m);
      await clickOn(app, `.terminal-tab[data-tab-id="${busy}"]`);
      fs.writeFileSync(path.join(scripts, 'stop2'), '');
      await waitForScreen(app, busy, /^ended \.\/bad.name$/m, 'the second script to end');
      await runIn(app, busy, 'echo busy-$((3+3))', /^busy-6$/m);
    } finally {
      fs.rmSync(scripts, { recursive: true, force: true });
    }
  });

  it('starts shells that hold no descriptor of the app', async () => {
    const id = await newTab(app);
    // bash keeps its terminal on 255 for itself.
    await runIn(app, id, 'ls /proc/$$/fd; echo listed', /^listed$/m);
    const text = await paneText(app, id);
    const listing = text.slice(text.lastIndexOf('ls /proc/$$/fd')).split('\n')[1];
    assert.equal(listing.trim().split(/\s+/).join(' '), '0 1 2 255');
  });

  it('types no agent line for a folder whose name holds control characters, and says why', async () => {
    await openProject(app, 'touch pwned');
    const id = await newTab(app);
    const bar = await commandBar(app, id);
    await bar.sendKeys('/claude', Key.ENTER);
    const alert = await waitFor(
      () => app.run(`return document.querySelector('[data-command-bar="${id}"] [role=alert]')?.textContent`),
      'the refusal in the command bar',
    );
    assert.equal(alert, "Not sent: the project folder's name contains a control character (U+0015) that the shell would act on.");
    assert.equal(await bar.getAttribute('value'), '/claude');
    // The shell still answers, and nothing of the line reached it.
    await runIn(app, id, 'echo alive-$((1+1))', /^alive-2$/m);
    const home = path.join(app.dir, 'home');
    assert.equal(fs.existsSync(path.join(folder, trap, 'pwned')) || fs.existsSync(path.join(home, 'pwned')), false);
    assert.equal(fakes.log('claude'), null);
  });
});

describe('terminals whatever SHELL says', () => {
  let folder;
  before(() => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-shells-'));
  });
  after(() => fs.rmSync(folder, { recursive: true, force: true }));

  for (const [what, shell, expected] of [
    ['unset', null, /^works-in-\/\S+$/m],
    ['naming a missing program', '/usr/bin/bw-no-such-shell', /^works-in-\/\S+$/m],
  ]) {
    it(`starts a working shell with SHELL ${what}`, async () => {
      const app = await launchApp({ env: { SHELL: shell } });
      try {
        await reloadWithSettings(app, [{ name: 'elsewhere', path: folder }]);
        const id = await newTab(app);
        await runIn(app, id, 'echo "works-in-$SHELL"', expected);
      } finally {
        await app.close();
      }
    });
  }

  it('says in the terminal why a shell cannot start', async () => {
    const broken = path.join(folder, 'broken-shell');
    fs.writeFileSync(broken, '#!/nonexistent/interpreter\n', { mode: 0o755 });
    const app = await launchApp({ env: { SHELL: broken } });
    try {
      await reloadWithSettings(app, [{ name: 'elsewhere', path: folder }]);
      await app.run(`document.querySelector('.terminal-tabstrip button[title^="New Tab"]').click()`);
      const id = await waitFor(async () => (await tabIds(app))[0], 'a tab');
      await waitForScreen(app, id, new RegExp(`^brindlewick: cannot start ${broken}: No such file or directory$`, 'm'));
    } finally {
      await app.close();
    }
  });
});
