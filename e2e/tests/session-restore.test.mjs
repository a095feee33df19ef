import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { clickOn, newTab, runIn, tabIds, tabNames, typeInto, waitForScreen } from './terminal-helpers.mjs';

// The host's side of the saved workspace, in the real app: what pages report and what the host reads
// of the shells survives a kill, and comes back per window on the next start.
describe('the saved workspace across a kill', () => {
  let root;
  let project;
  let stateHome;
  let sessionFile;
  const apps = [];
  const launch = async () => {
    const app = await launchApp({ env: { XDG_STATE_HOME: stateHome } });
    apps.push(app);
    return app;
  };
  const readSession = () => {
    try {
      return JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
    } catch {
      return null;
    }
  };
  const kill = async (app) => {
    const pid = app.appPid();
    assert.ok(pid);
    process.kill(pid, 'SIGKILL');
    apps.splice(apps.indexOf(app), 1);
    await app.close();
  };
  const ok = async (app, command, args) => {
    const reply = await app.invoke(command, args);
    assert.equal(reply.ok, true, `${command}: ${reply.error}`);
    return reply.value;
  };

  before(() => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-restore-'));
    project = path.join(root, 'shop');
    fs.mkdirSync(path.join(project, 'src'), { recursive: true });
    fs.mkdirSync(path.join(project, 'build'));
    stateHome = path.join(root, 'state');
    sessionFile = path.join(stateHome, 'brindlewick', 'session.json');
  });
  after(async () => {
    for (const app of apps) await app.close();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('keeps both windows, their tabs and output, and the folder each shell is in', async () => {
    const app = await launch();
    const tab = (terminalId, name) => ({ terminalId, name });
    await ok(app, 'spawn_shell', { id: 'r1', cwd: path.join(project, 'src') });
    await ok(app, 'spawn_shell', { id: 'r2', cwd: project });
    await ok(app, 'save_window_session', {
      label: 'main',
      state: { project, view: 'terminal', tabs: [tab('r1', 'server'), tab('r2', 'build')], activeTab: 'r2', layout: { split: 'vertical' } },
    });
    await ok(app, 'save_terminal_output', { terminalId: 'r1', output: '\u001b[32mlistening on 3000\u001b[0m\r\n' });
    // The user changes folder in the second shell; the host reads it, the page says nothing.
    await ok(app, 'write_to_pty', { id: 'r2', data: 'cd build\n' });

    await ok(app, 'open_new_window');
    await app.switchToLabel('window-2');
    await app.waitForPage();
    await ok(app, 'spawn_shell', { id: 'r3', cwd: root });
    await ok(app, 'save_window_session', {
      label: 'window-2',
      state: { project: root, view: 'terminal', tabs: [tab('r3', 'notes')], activeTab: 'r3' },
    });

    const saved = await waitFor(() => {
      const session = readSession();
      return session?.windows?.length === 2 && session.terminals?.r2?.folder === path.join(project, 'build') && session;
    }, 'the session file with both windows and the shell folder it moved to');
    assert.equal(saved.format, 1);
    assert.deepEqual(
      saved.windows.map((w) => w.label),
      ['main', 'window-2'],
    );
    assert.equal(saved.terminals.r1.folder, path.join(project, 'src'));
    assert.ok(saved.windows[0].geometry.width > 0, JSON.stringify(saved.windows[0]));
    await kill(app);
  });

  it('brings every window back after the kill, a vanished folder replaced by the project folder', async () => {
    fs.rmSync(path.join(project, 'build'), { recursive: true });
    const app = await launch();
    const main = await ok(app, 'get_restored_window_state', { label: 'main' });
    assert.equal(main.restore, true);
    assert.equal(main.notice, null);
    assert.match(main.savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    const [server, build] = main.state.tabs;
    assert.deepEqual(
      [server.name, server.folder, server.folderGone, server.output],
      ['server', path.join(project, 'src'), false, '\u001b[32mlistening on 3000\u001b[0m\r\n'],
    );
    assert.deepEqual(
      [build.name, build.folder, build.folderGone, build.savedFolder],
      ['build', project, true, path.join(project, 'build')],
    );
    assert.deepEqual(main.state.layout, { split: 'vertical' });

    // A new shell in the folder the host answered really starts there.
    await ok(app, 'spawn_shell', { id: 'again', cwd: server.folder });
    await ok(app, 'write_to_pty', { id: 'again', data: 'echo "<$(pwd)>"\n' });
    let seen = '';
    await waitFor(async () => {
      seen += await ok(app, 'read_from_pty', { id: 'again' });
      return seen.includes(`<${path.join(project, 'src')}>`);
    }, 'the new shell to report its folder');

    // The page of main may have opened the other windows itself; either way window-2 comes back once.
    const opened = await ok(app, 'open_restored_windows');
    assert.ok(opened.length === 0 || (opened.length === 1 && opened[0] === 'window-2'), JSON.stringify(opened));
    await waitFor(async () => (await ok(app, 'list_windows')).some(([label]) => label === 'window-2'), 'window-2');
    assert.deepEqual(await ok(app, 'open_restored_windows'), []);
    await app.switchToLabel('window-2');
    await app.waitForPage();
    const second = await ok(app, 'get_restored_window_state', { label: 'window-2' });
    assert.deepEqual(
      second.state.tabs.map((t) => [t.name, t.folder]),
      [['notes', root]],
    );
    await kill(app);
  });

  it('starts clean from a file cut in half, and keeps that file aside', async () => {
    const whole = fs.readFileSync(sessionFile, 'utf8');
    fs.writeFileSync(sessionFile, whole.slice(0, whole.length / 2));
    const app = await launch();
    const main = await ok(app, 'get_restored_window_state', { label: 'main' });
    // A page that asks at start has started clean and saved its empty window since; nothing came back.
    assert.deepEqual(main.state?.tabs ?? [], []);
    // The notice goes to the first asker (the page, once it asks at start); the file is kept either way.
    const kept = fs.readdirSync(path.dirname(sessionFile)).filter((name) => name.startsWith('session.json.unreadable-'));
    assert.equal(kept.length, 1);
    assert.equal(fs.readFileSync(path.join(path.dirname(sessionFile), kept[0]), 'utf8'), whole.slice(0, whole.length / 2));
    if (main.notice) assert.equal(main.notice.keptAs, path.join(path.dirname(sessionFile), kept[0]));
    assert.deepEqual(await ok(app, 'open_restored_windows'), []);
  });
});

// The same in the app as a user has it: the pages report what they show, and after a kill every
// window, tab, split, folder and earlier output comes back, with the agent offered to resume.
describe('the workspace in the app across a kill', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-restore-ui-'));
  const project = path.join(root, 'shop');
  const src = path.join(project, 'src');
  const build = path.join(project, 'build');
  const home = path.join(root, 'home');
  const bin = path.join(root, 'bin');
  const stateFolder = path.join(root, 'state', 'brindlewick');
  const sessionFile = path.join(stateFolder, 'session.json');
  const argsFile = path.join(bin, 'claude.args');
  // One HOME and one set of data folders for every start, as on a user's machine.
  const env = {
    HOME: home,
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_STATE_HOME: path.join(root, 'state'),
    PATH: `${bin}:${process.env.PATH}`,
    SHELL: '/bin/bash',
  };
  let app;
  const ids = {};

  const exists = (selector) => app.run('return !!document.querySelector(arguments[0])', selector);
  const textOf = (selector) => app.run('return document.querySelector(arguments[0])?.textContent ?? null', selector);
  const startedWith = () => (fs.existsSync(argsFile) ? fs.readFileSync(argsFile, 'utf8').split('\0').slice(0, -1) : null);
  const killApp = async () => {
    process.kill(app.appPid(), 'SIGKILL');
    await app.close();
    app = null;
  };
  /** The tab named `name` in the current window, once it is there. */
  const tabNamed = (name) =>
    waitFor(
      () =>
        app.run(
          `return [...document.querySelectorAll('.terminal-tab[data-tab-id]')].find((tab) => tab.querySelector('.terminal-tab-name')?.textContent === arguments[0])?.dataset.tabId ?? null`,
          name,
        ),
      `the tab "${name}"`,
    );
  async function rename(id, name) {
    const tab = await app.driver.findElement(By.css(`.terminal-tab[data-tab-id="${id}"]`));
    await app.driver.actions().doubleClick(tab).perform();
    const field = await waitFor(() => app.driver.findElements(By.css('.terminal-tab-rename')).then((found) => found[0]), 'the name field');
    // The field holds the old name: it is erased key by key, as a user would.
    const old = await field.getAttribute('value');
    await field.sendKeys(Key.END, ...Array.from(old, () => Key.BACK_SPACE), name, Key.ENTER);
    await tabNamed(name);
  }
  async function chooseProject() {
    await waitFor(() => exists(`[data-testid="picker-row"][data-path="${project}"]`), 'the project picker');
    await clickOn(app, `[data-testid="picker-row"][data-path="${project}"]`);
    await waitFor(async () => !(await exists('[data-testid="project-picker"]')), 'the picker to close');
  }
  /** Asks the shell of tab `id` for its folder; `tag` keeps the answer apart from earlier output. */
  const folderOf = async (id, tag) => (await runIn(app, id, `echo "${tag}:$(pwd)"`, new RegExp(`^${tag}:(/.*)$`, 'm')))[1];

  before(() => {
    fs.mkdirSync(src, { recursive: true });
    fs.mkdirSync(build);
    fs.mkdirSync(home);
    fs.mkdirSync(bin);
    // The login shells put the stand-in agents first on PATH.
    fs.writeFileSync(path.join(home, '.bash_profile'), `PATH="${bin}:$PATH"\n`);
    // A stand-in for Claude Code: it writes its arguments (each ended by NUL), announces itself and
    // stays the terminal's foreground program, named claude.
    fs.writeFileSync(
      path.join(bin, 'claude'),
      `#!/bin/sh\nprintf '%s\\0' "$@" > '${argsFile}.tmp' && mv '${argsFile}.tmp' '${argsFile}'\necho "claude ready"\nwhile IFS= read -r line; do :; done\n`,
      { mode: 0o755 },
    );
  });
  after(async () => {
    await app?.close();
    // WebKit's helper processes may still write for a moment after the app ended.
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
  });

  it('brings back both windows, their projects, tabs, names, split, folders and output; the agent tab resumes', async () => {
    app = await launchApp({ env, dialogAnswers: [project] });
    await waitFor(() => exists('[data-testid="welcome-open"]'), 'the welcome screen');
    await clickOn(app, '[data-testid="welcome-open"]');
    await waitFor(() => exists('[data-testid="view-tasks"]'), 'the project to open');

    ids.server = await newTab(app);
    await runIn(app, ids.server, 'cd src && echo one-$((40+2))', /^one-42$/m);
    await rename(ids.server, 'server');
    ids.agent = await newTab(app);
    await runIn(app, ids.agent, 'echo two-$((40+3))', /^two-43$/m);
    await runIn(app, ids.agent, 'claude', /claude ready/);
    await rename(ids.agent, 'agent');
    // The agent's tab on the left, the server's on the right.
    await clickOn(app, 'button[title^="Split vertical"]');
    await waitFor(() => exists('.terminal-picker button'), 'the split picker');
    for (const button of await app.driver.findElements(By.css('.terminal-picker button'))) {
      if ((await button.getText()) === 'server') {
        await button.click();
        break;
      }
    }
    await waitFor(() => app.run(`return document.querySelector('[data-slot="${ids.server}"]').style.display !== 'none'`), 'the split');

    await clickOn(app, '[data-testid="new-window"]');
    await app.switchToLabel('window-2');
    await app.waitForPage();
    await chooseProject();
    ids.build = await newTab(app);
    await runIn(app, ids.build, 'cd build && echo three-$((40+4))', /^three-44$/m);
    await rename(ids.build, 'build');

    // A closed tab comes back with its output, by its key.
    const scratch = await newTab(app);
    await runIn(app, scratch, 'echo four-$((40+5))', /^four-45$/m);
    await typeInto(app, scratch, Key.chord(Key.CONTROL, Key.SHIFT, 'w'));
    await waitFor(async () => !(await tabIds(app)).includes(scratch), 'the tab to close');
    await typeInto(app, ids.build, Key.chord(Key.CONTROL, Key.SHIFT, 'r'));
    await waitFor(async () => (await tabIds(app)).includes(scratch), 'the closed tab to come back');
    await waitForScreen(app, scratch, /four-45[\s\S]*restored · /);
    assert.equal(await folderOf(scratch, 'reopened'), project);
    await typeInto(app, scratch, Key.chord(Key.CONTROL, Key.SHIFT, 'w'));
    await waitFor(async () => !(await tabIds(app)).includes(scratch), 'the tab to close again');

    // Everything above is in the file before the kill (the host saves every 2 s).
    await waitFor(() => {
      const text = fs.existsSync(sessionFile) ? fs.readFileSync(sessionFile, 'utf8') : '';
      // The closed tab has left the second window's tabs.
      const second = text && JSON.parse(text).windows?.find((w) => w.label === 'window-2');
      if (second?.state?.tabs?.length !== 1) return false;
      return [
        'one-42',
        'two-43',
        'three-44',
        '"server"',
        '"agent"',
        '"build"',
        JSON.stringify(src),
        JSON.stringify(build),
        '"claude"',
      ].every((part) => text.includes(part));
    }, 'the session file to hold both windows');
    await killApp();
    fs.rmSync(argsFile, { force: true });

    app = await launchApp({ env });
    const server = await tabNamed('server');
    const agent = await tabNamed('agent');
    assert.deepEqual(await tabNames(app), ['server', 'agent']);
    assert.deepEqual([server, agent], [ids.server, ids.agent]);
    // The split: the agent left, the server right, both shown.
    const region = (id) =>
      app.run(`const box = document.querySelector('[data-slot="${id}"]').getBoundingClientRect(); return [box.left, box.width]`);
    await waitFor(async () => (await region(server))[0] > (await region(agent))[0] && (await region(server))[1] > 0, 'the split again');
    await waitForScreen(app, server, /one-42[\s\S]*restored · /);
    await waitForScreen(app, agent, /two-43[\s\S]*restored · /);
    assert.equal(await folderOf(server, 'after1'), src);
    assert.equal(await folderOf(agent, 'after1'), project);
    assert.equal(await exists(`[data-slot="${server}"] [data-testid="resume-bar"]`), false);
    assert.match(await textOf(`[data-slot="${agent}"] [data-testid="resume-bar"]`), /^Claude Code was running here — Resume · Dismiss/);

    await clickOn(app, `[data-slot="${agent}"] [data-testid="resume-agent"]`);
    // The earlier output holds "claude ready" too: the new start is the one after the divider.
    await waitForScreen(app, agent, /restored · [\s\S]*claude ready/);
    assert.deepEqual(await waitFor(startedWith, 'claude to start'), ['--continue']);
    assert.equal(await exists(`[data-slot="${agent}"] [data-testid="resume-bar"]`), false);

    await app.switchToLabel('window-2');
    await app.waitForPage();
    assert.equal(await tabNamed('build'), ids.build);
    assert.deepEqual(await tabNames(app), ['build']);
    await waitForScreen(app, ids.build, /three-44[\s\S]*restored · /);
    assert.equal(await folderOf(ids.build, 'after1'), build);
  });

  it('starts a tab whose folder is gone in the project folder, and says so', async () => {
    await waitFor(() => fs.readFileSync(sessionFile, 'utf8').includes('after1:'), 'the output after the restart in the file');
    await killApp();
    fs.rmSync(build, { recursive: true });
    app = await launchApp({ env });
    await app.switchToLabel('window-2');
    await app.waitForPage();
    const id = await tabNamed('build');
    await waitForScreen(app, id, new RegExp(`The folder ${build} is gone; this shell starts in ${project}\\.`));
    assert.equal(await folderOf(id, 'after2'), project);
  });

  it('starts clean from a session file cut in half, says so and keeps the file aside', async () => {
    await killApp();
    const whole = fs.readFileSync(sessionFile, 'utf8');
    const half = whole.slice(0, whole.length / 2);
    fs.writeFileSync(sessionFile, half);
    app = await launchApp({ env });
    const notice = await waitFor(() => textOf('[data-testid="session-notice"]'), 'the notice');
    const kept = fs
      .readdirSync(stateFolder)
      .map((name) => path.join(stateFolder, name))
      .find((file) => file !== sessionFile && fs.readFileSync(file, 'utf8') === half);
    assert.ok(kept, fs.readdirSync(stateFolder).join(', '));
    assert.match(notice, /^The saved session could not be read \(.+\), so Brindlewick started without it\. The file was kept as /);
    assert.ok(notice.includes(kept), notice);
    // A clean start: no tabs, the picker as on any start with projects and none open.
    await waitFor(() => exists('[data-testid="project-picker"]'), 'the project picker');
    assert.deepEqual(await tabIds(app), []);
    assert.deepEqual(await app.driver.getAllWindowHandles().then((handles) => handles.length), 1);
  });
});
