import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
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
  waitForScreen,
} from './terminal-helpers.mjs';

/** Waits until the tab shows a new, empty emulator with the prompt of a new shell. */
const freshShell = (app, id, oldPid) =>
  waitFor(async () => {
    const screen = await paneText(app, id);
    return !screen.includes(`pid-${oldPid}`) && screen.trim().length > 0;
  }, 'the prompt of a new shell');

// Real shells in the real app: what is typed reaches the shell, what it prints reaches the screen.
describe('terminal workspace', () => {
  let app;
  let fakes;
  let projects;
  before(async () => {
    fakes = fakePrograms(['aider', 'claude']);
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-projects-'));
    projects = { quoted: path.join(root, "Bob's project"), second: path.join(root, 'second one') };
    Object.values(projects).forEach((folder) => fs.mkdirSync(folder));
    app = await launchApp({ env: { SHELL: '/bin/bash' }, dialogAnswers: [projects.quoted, projects.second] });
    loginPath(app, fakes.bin);
    // A known project that is not open: the terminal view shows, and shells start in HOME.
    await reloadWithSettings(app, [{ name: 'elsewhere', path: root }]);
  });
  after(async () => {
    await app?.close();
    fs.rmSync(fakes.bin, { recursive: true, force: true });
    fs.rmSync(path.dirname(projects.quoted), { recursive: true, force: true });
  });

  it('runs a typed command and shows its output', async () => {
    const id = await newTab(app);
    await runIn(app, id, 'echo out-$((6*7))', /^out-42$/m);
    // Input goes to this tab's own login shell.
    await runIn(app, id, 'echo "login=$(shopt -q login_shell && echo yes) term=$TERM"', /^login=yes term=xterm-256color$/m);
  });

  it('scrolls back with the wheel, and the scroll bar keeps up with the output', async () => {
    const id = await newTab(app);
    const pane = `.terminal-pane[data-terminal-id="${id}"]`;
    // Where the scroll bar's slider ends, as a share of its track: 1 at the end of the output.
    const sliderEnd = () =>
      app.run(
        `const slider = document.querySelector(arguments[0] + ' .scrollbar.vertical .slider');
         return (slider.offsetTop + slider.offsetHeight) / slider.parentElement.clientHeight;`,
        pane,
      );
    await runIn(app, id, 'seq 1 400', /^400$/m);
    await waitFor(async () => (await sliderEnd()) > 0.99, 'the scroll bar at the end of the output');

    const screen = await app.driver.findElement(By.css(`${pane} .xterm-screen`));
    await app.driver.actions().scroll(0, 0, 0, -300, screen).perform();
    const earlier = await waitForScreen(app, id, /^(\d+)$/m, 'earlier lines');
    assert.doesNotMatch(await paneText(app, id), /^400$/m);
    assert.ok(Number(earlier[1]) < 400 - 20, `the screen starts at ${earlier[1]}`);
    assert.ok((await sliderEnd()) < 0.99, 'the scroll bar shows the scrolled-back place');

    // Typing goes back to the end, and the bar follows what comes after.
    await runIn(app, id, 'seq 401 700', /^700$/m);
    await waitFor(async () => (await sliderEnd()) > 0.99, 'the scroll bar at the end of the new output');
  });

  it('keeps a selection made with the mouse while its tab is hidden and scrolls, and draws both where they are when shown', async () => {
    const id = await newTab(app);
    const pane = `.terminal-pane[data-terminal-id="${id}"]`;
    const done = path.join(os.tmpdir(), `bw-selection-${process.pid}`);
    fs.rmSync(done, { force: true });
    const rows = await app.run(`return document.querySelectorAll(arguments[0] + ' .xterm-rows > div').length`, pane);
    // "select-me" on the screen's eleventh row; what the tab prints while hidden scrolls it up by six.
    await runIn(app, id, `clear; printf '\\n%.0s' {1..10}; echo select-me; sleep 1; seq 1 ${rows - 6}; touch '${done}'`, /^select-me$/m);
    // Where the row showing "select-me" and the drawn selection are, as offsets from the middle of the
    // screen (which takes the mouse).
    const where = () =>
      app.run(
        `const screen = document.querySelector(arguments[0] + ' .xterm-screen').getBoundingClientRect();
         const row = [...document.querySelectorAll(arguments[0] + ' .xterm-rows > div')].find((r) => r.textContent.trim() === 'select-me');
         const selection = document.querySelector(arguments[0] + ' .xterm-selection div');
         const middle = (rect) => rect.top + rect.height / 2 - (screen.top + screen.height / 2);
         return row && {
           x: row.getBoundingClientRect().left - (screen.left + screen.width / 2),
           y: middle(row.getBoundingClientRect()),
           selection: selection ? middle(selection.getBoundingClientRect()) : null,
         };`,
        pane,
      );
    const before = await waitFor(where, 'the row to select');
    const screen = await app.driver.findElement(By.css(`${pane} .xterm-screen`));
    const point = (dx) => ({ origin: screen, x: Math.round(before.x + dx), y: Math.round(before.y) });
    await app.driver.actions().move(point(2)).press().move(point(60)).release().perform();
    await waitFor(async () => (await where())?.selection === before.y, 'the selection drawn over the row');

    const other = await newTab(app);
    assert.notEqual(other, id);
    await waitFor(() => fs.existsSync(done), 'the hidden tab to print');
    await clickOn(app, `.terminal-tab[data-tab-id="${id}"]`);
    await waitForScreen(app, id, new RegExp(`^${rows - 6}$`, 'm'), 'what the tab printed while hidden');
    const after = await waitFor(async () => {
      const now = await where();
      return now?.selection === now?.y && now;
    }, 'the selection drawn over the row where it is now');
    assert.ok(after.y < before.y, 'the row moved up with the output');
    fs.rmSync(done, { force: true });
  });

  it('splits the view and runs a shell in each pane, each sized to its pane', async () => {
    const first = await newTab(app);
    const before = await tabIds(app);
    const size = async (id, tag) => {
      const [, rows, cols] = await runIn(app, id, `echo ${tag}-$(stty size | tr ' ' x)`, new RegExp(`^${tag}-(\\d+)x(\\d+)$`, 'm'));
      return { rows: Number(rows), cols: Number(cols) };
    };
    const whole = await size(first, 'whole');
    await clickOn(app, 'button[title^="Split vertical"]');
    await waitFor(() => app.run(`return !!document.querySelector('.terminal-picker button')`), 'the split picker');
    for (const button of await app.driver.findElements(By.css('.terminal-picker button'))) {
      if ((await button.getText()).includes('New Terminal')) {
        await button.click();
        break;
      }
    }
    const second = await waitFor(async () => (await tabIds(app)).find((id) => !before.includes(id)), 'the second tab');
    await waitForScreen(app, second, /\S/, 'a prompt');

    // The first pane lost about half its width; both panes keep the full height.
    const left = await waitFor(async () => {
      const now = await size(first, `left${Date.now()}`);
      return now.cols < whole.cols && now;
    }, 'the first pane to shrink');
    const right = await size(second, 'right');
    assert.ok(Math.abs(left.cols - whole.cols / 2) <= 3, `${left.cols} columns of ${whole.cols}`);
    assert.ok(Math.abs(right.cols - left.cols) <= 2, `${right.cols} and ${left.cols} columns`);
    assert.equal(left.rows, whole.rows);

    const [, pidLeft] = await runIn(app, first, 'echo pid-$$', /^pid-(\d+)$/m);
    const [, pidRight] = await runIn(app, second, 'echo pid-$$', /^pid-(\d+)$/m);
    assert.notEqual(pidLeft, pidRight);
    assert.doesNotMatch(await paneText(app, first), new RegExp(`pid-${pidRight}`));

    await clickOn(app, 'button[title="Single view"]');
    await waitFor(async () => (await size(first, `single${Date.now()}`)).cols === whole.cols, 'the full width again');
  });

  it('recolours every terminal, hidden ones too, when the theme changes', async () => {
    const background = () =>
      app.run(`return [...document.querySelectorAll('.terminal-pane')].map((pane) =>
        getComputedStyle(pane.querySelector('.xterm-scrollable-element')).backgroundColor)`);
    // The newer tab is shown, the older one hidden.
    const hidden = await newTab(app);
    await newTab(app);
    assert.equal(await app.run(`return document.querySelector('.terminal-pane[data-terminal-id="${hidden}"]').getClientRects().length`), 0);
    await app.run(`document.documentElement.style.setProperty('--bg-primary', '#102030');`);
    await waitFor(async () => (await background()).every((color) => color === 'rgb(16, 32, 48)'), 'the new background');
    await app.run(`document.documentElement.style.removeProperty('--bg-primary');`);
  });

  it('"/aider" with no project and no model runs just `aider`', async () => {
    const id = await newTab(app);
    const bar = await commandBar(app, id);
    await bar.sendKeys('/ai');
    assert.deepEqual(await app.run(`return [...document.querySelectorAll('[data-command-bar] [role=option]')].map((o) => o.textContent)`), [
      '/aiderAider',
    ]);
    await bar.sendKeys('der', Key.ENTER);
    await waitForScreen(app, id, /^aider ran$/m);
    assert.equal(fakes.log('aider'), `argc=0\npwd=${path.join(app.dir, 'home')}\n`);
    // The shell received the line exactly as `aider` and a carriage return.
    await runIn(app, id, 'fc -ln -1 -1 | sed "s/^[[:space:]]*/last=[/; s/$/]/"', /^last=\[aider\]$/m);
    assert.equal(await bar.getAttribute('value'), '');
  });

  it('keeps each tab its own command text and sends a multi-line command line by line', async () => {
    const first = await newTab(app);
    const second = await newTab(app);
    await clickOn(app, `.terminal-tab[data-tab-id="${first}"]`);
    await (await commandBar(app, first)).sendKeys('echo kept-text');
    await clickOn(app, `.terminal-tab[data-tab-id="${second}"]`);
    await clickOn(app, `.terminal-tab[data-tab-id="${first}"]`);
    const bar = await commandBar(app, first);
    assert.equal(await bar.getAttribute('value'), 'echo kept-text');
    await bar.click();
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ENTER).keyUp(Key.SHIFT).perform();
    assert.equal(await bar.getAttribute('value'), 'echo kept-text\n');
    await bar.sendKeys('echo line-$((2+2))', Key.ENTER);
    await waitForScreen(app, first, /^kept-text$/m);
    await waitForScreen(app, first, /^line-4$/m);
  });

  it('"/help" shows the shortcuts after a fresh prompt without sending them to the shell', async () => {
    const id = await newTab(app);
    await (await commandBar(app, id)).sendKeys('/help', Key.ENTER);
    await waitForScreen(app, id, /^ {2}\/aider {4}Start Aider$/m);
    const screen = await paneText(app, id);
    assert.match(screen, /^ {2}Brindlewick Commands$/m);
    assert.doesNotMatch(screen, /command not found/);
  });

  it('closing a tab ends its shell', async () => {
    const second = await newTab(app);
    const [, pid] = await runIn(app, second, 'echo pid-$$', /^pid-(\d+)$/m);
    // The close button shows while the pointer is over its tab.
    const tab = await app.driver.findElement(By.css(`.terminal-tab[data-tab-id="${second}"]`));
    await app.driver.executeScript('arguments[0].scrollIntoView({ block: "nearest", inline: "nearest" })', tab);
    await app.driver.actions().move({ origin: tab }).perform();
    await clickOn(app, `.terminal-tab[data-tab-id="${second}"] .terminal-tab-close`);
    await waitFor(async () => !(await tabIds(app)).includes(second), 'the tab to go');
    await waitFor(
      () => !fs.existsSync(`/proc/${pid}`) || fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(' ')[2] === 'Z',
      `shell ${pid} to end`,
    );
  });

  it('restarts every shell in the project folder, and "/claude" changes into a folder with a quote in its name', async () => {
    const id = await newTab(app);
    const [, oldPid] = await runIn(app, id, 'echo pid-$$', /^pid-(\d+)$/m);
    await openProject(app, "Bob's project");
    await freshShell(app, id, oldPid);
    const [, newPid, folder] = await runIn(app, id, 'echo now-$$ in-$PWD', /^now-(\d+) in-(.*)$/m);
    assert.notEqual(newPid, oldPid);
    assert.equal(folder, projects.quoted);
    await runIn(app, id, 'cd /', /\S/);

    await (await commandBar(app, id)).sendKeys('/claude', Key.ENTER);
    await waitForScreen(app, id, /^claude ran$/m);
    assert.equal(fakes.log('claude'), `argc=0\npwd=${projects.quoted}\n`);
  });

  it('switching the project starts the shells again in the new folder', async () => {
    const id = await newTab(app);
    const [, oldPid] = await runIn(app, id, 'echo pid-$$', /^pid-(\d+)$/m);
    await openProject(app, 'second one');
    await freshShell(app, id, oldPid);
    const [, newPid, folder] = await runIn(app, id, 'echo now-$$ in-$PWD', /^now-(\d+) in-(.*)$/m);
    assert.notEqual(newPid, oldPid);
    assert.equal(folder, projects.second);
    await waitFor(
      () => !fs.existsSync(`/proc/${oldPid}`) || fs.readFileSync(`/proc/${oldPid}/stat`, 'utf8').split(' ')[2] === 'Z',
      'the old shell to end',
    );
  });

  it('points "/claude" and "/aider" at the local Ollama server when a model is set', async () => {
    await reloadWithSettings(app, [{ name: 'elsewhere', path: path.dirname(projects.quoted) }], {
      codeAgentModel: 'qwen3:8b',
      llm: { ollamaUrl: '' },
    });
    const id = await newTab(app);
    const bar = await commandBar(app, id);
    await bar.sendKeys('/');
    assert.deepEqual(await app.run(`return [...document.querySelectorAll('[data-command-bar] [role=option]')].map((o) => o.textContent)`), [
      '/claudeClaude Code + qwen3:8b',
      '/aiderAider + qwen3:8b',
      '/helpShow available commands',
    ]);
    await bar.sendKeys('claude', Key.ENTER);
    await waitForScreen(app, id, /^claude ran$/m);
    assert.equal(
      fakes.log('claude'),
      `argc=0\npwd=${path.join(app.dir, 'home')}\n` +
        'ANTHROPIC_AUTH_TOKEN=ollama\nANTHROPIC_BASE_URL=http://localhost:11434\nANTHROPIC_MODEL=qwen3:8b\n',
    );
    await bar.sendKeys('/aider', Key.ENTER);
    await waitFor(() => fakes.log('aider')?.includes('qwen3:8b'), 'aider with the model');
    assert.equal(
      fakes.log('aider'),
      `argc=2\narg=--model\narg=ollama_chat/qwen3:8b\npwd=${path.join(app.dir, 'home')}\nOLLAMA_API_BASE=http://localhost:11434\n`,
    );
  });
});
