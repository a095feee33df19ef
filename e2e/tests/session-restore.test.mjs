import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, waitFor } from '../lib/app.mjs';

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
    assert.equal(main.restore, false);
    assert.equal(main.state, null);
    // The notice goes to the first asker (the page, once it asks at start); the file is kept either way.
    const kept = fs.readdirSync(path.dirname(sessionFile)).filter((name) => name.startsWith('session.json.unreadable-'));
    assert.equal(kept.length, 1);
    assert.equal(fs.readFileSync(path.join(path.dirname(sessionFile), kept[0]), 'utf8'), whole.slice(0, whole.length / 2));
    if (main.notice) assert.equal(main.notice.keptAs, path.join(path.dirname(sessionFile), kept[0]));
    assert.deepEqual(await ok(app, 'open_restored_windows'), []);
  });
});
