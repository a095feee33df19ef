import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, waitFor } from '../lib/app.mjs';

const xdndDrop = fileURLToPath(new URL('../lib/xdnd-drop.py', import.meta.url));

describe('bridge between page and host', () => {
  let app;
  before(async () => (app = await launchApp()));
  after(async () => app?.close());

  it('answers a command called from the page', async () => {
    const reply = await app.invoke('list_windows');
    assert.equal(reply.ok, true);
    assert.deepEqual(
      reply.value.map(([label]) => label),
      ['main'],
    );
    assert.equal(typeof reply.value[0][1], 'string');
  });

  it('rejects unknown commands, bad arguments and non-object arguments with clear errors', async () => {
    assert.deepEqual(await app.invoke('List_windows'), { ok: false, error: 'command List_windows not found' });
    const missing = await app.invoke('load_project_data', {});
    assert.equal(missing.ok, false);
    assert.match(missing.error, /`projectPath`/);
    assert.match(missing.error, /`load_project_data`/);
    const wrongType = await app.invoke('save_project_data', { projectPath: 7, data: '{}' });
    assert.match(wrongType.error, /`projectPath`.*`save_project_data`.*expected a string/);
    for (const args of [null, [1, 2], 'x', 3]) {
      const r = await app.run('return bw.invoke("list_windows", arguments[0]).then(() => "resolved", (e) => e)', args);
      assert.match(r, /must be a JSON object/, JSON.stringify(args));
    }
    // The app is still answering after all of that.
    assert.equal((await app.invoke('list_windows')).ok, true);
  });

  it('decodes the arguments of shell operations as the command table does', async () => {
    const shell = (operation, args) =>
      app.run('return bw.shell(arguments[0], arguments[1]).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }))', operation, args);
    assert.deepEqual(await shell('window.setTitle', { title: 7 }), {
      ok: false,
      e: 'invalid args `title` for command `window.setTitle`: expected a string, got the integer 7',
    });
    assert.deepEqual(await shell('window.setTitle', {}), {
      ok: false,
      e: 'invalid args `title` for command `window.setTitle`: missing required key',
    });
    assert.match((await shell('window.interceptClose', { enabled: 'no' })).e, /`enabled`.*expected a boolean, got a string/);
    assert.match(
      (await shell('dialog.open', { filters: [{ name: 'Images' }] })).e,
      /`filters` for command `dialog.open`: expected an array of filters/,
    );
    assert.match((await shell('window.close', [1])).e, /must be a JSON object/);
    assert.deepEqual(await shell('window.open', {}), { ok: false, e: 'unknown shell operation window.open' });
    // Good calls still work, and the window is still there.
    assert.deepEqual(await shell('window.setTitle', { title: 'Brindlewick 1' }), { ok: true, v: null });
    assert.equal((await app.invoke('list_windows')).value[0][1], 'Brindlewick 1');
  });

  it('hands the page the paths of dropped files once: a later drop of text brings none', async () => {
    const files = ['first.md', 'second.md'].map((name) => path.join(app.dir, name));
    for (const file of files) fs.writeFileSync(file, '# dropped\n');
    // A plain text field to drop onto, and a record of the "drag-drop" events the page receives.
    await app.run(
      `const field = document.createElement('textarea');
       field.id = 'drop-target';
       field.style.cssText = 'position:fixed;left:100px;top:100px;width:300px;height:200px;z-index:2147483647';
       document.body.append(field);
       window.__drops = [];
       window.__stopDrops = bw.listen('drag-drop', (p) => window.__drops.push(JSON.parse(p).paths));`,
    );
    const drops = () => app.run('return window.__drops');
    const title = (await app.invoke('list_windows')).value[0][1];
    const drop = (env, ...files) =>
      execFileSync('/usr/bin/python3', [xdndDrop, title, '250', '200', ...files], { timeout: 30000, env: { ...process.env, ...env } });
    try {
      drop({}, files[0]);
      await waitFor(async () => (await drops()).length === 1, 'the first drop');
      drop({ TEXT: 'dropped words' });
      await waitFor(() => app.run(`return document.getElementById('drop-target').value.includes('dropped words')`), 'the dropped text');
      // Events arrive in order: had the text drop brought paths, they would come before these.
      drop({}, files[1]);
      await waitFor(async () => (await drops()).length >= 2, 'the second file drop');
      assert.deepEqual(await drops(), [[files[0]], [files[1]]]);
    } finally {
      await app.run(`window.__stopDrops(); document.getElementById('drop-target').remove()`);
    }
  });

  it('carries several megabytes both ways and returns text unchanged', async () => {
    const project = path.join(app.dir, 'big project');
    const result = await app.run(
      `const data = JSON.stringify({ blob: 'ü€😀'.repeat(1 << 20) });
       await bw.invoke('save_project_data', { projectPath: arguments[0], data });
       const back = await bw.invoke('load_project_data', { projectPath: arguments[0] });
       return { same: back === data, length: back.length };`,
      project,
    );
    assert.deepEqual(result, { same: true, length: 4 * (1 << 20) + 11 });
    assert.equal(fs.statSync(path.join(project, '.brindlewick/project.json')).size, 9 * (1 << 20) + 11);
  });

  it('returns each kind of result as it was, strings that look like the reply format included', async () => {
    const folder = path.join(app.dir, 'kinds');
    const result = await app.run(
      `const folder = arguments[0], out = {};
       for (const text of ['', 's', 'j', 'j[1]', 's"x"', '[["main","x"]]', 'null', '\\u0000j']) {
         await bw.invoke('save_project_data', { projectPath: folder, data: text });
         out[JSON.stringify(text)] = await bw.invoke('load_project_data', { projectPath: folder });
       }
       out.written = await bw.invoke('write_text_file', { path: folder + '/bytes', content: 'jA' });
       out.bytes = await bw.invoke('read_file_bytes', { path: folder + '/bytes' });
       out.installed = await bw.invoke('check_tool_installed', { tool: 'sh' });
       return out;`,
      folder,
    );
    for (const text of ['', 's', 'j', 'j[1]', 's"x"', '[["main","x"]]', 'null', '\u0000j'])
      assert.equal(result[JSON.stringify(text)], text);
    assert.equal(result.written, null);
    assert.deepEqual(result.bytes, [106, 65]);
    assert.equal(result.installed, true);
  });

  it('never runs a reply or an event payload as script', async () => {
    const hostile = `"); window.__pwned = 1; ("</script><script>window.__pwned = 2</script>\u2028'\\`;
    const project = path.join(app.dir, hostile.replace(/\//g, '_'));
    const result = await app.run(
      `const seen = [];
       const stop = bw.listen('project-data-changed', (p) => seen.push(p));
       await bw.invoke('save_project_data', { projectPath: arguments[0], data: arguments[1] });
       const back = await bw.invoke('load_project_data', { projectPath: arguments[0] });
       const deadline = Date.now() + 5000;
       while (seen.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
       stop();
       return { back, seen, pwned: window.__pwned ?? null };`,
      project,
      hostile,
    );
    assert.deepEqual(result, { back: hostile, seen: [project], pwned: null });
  });

  it("answers no frame inside the app page, and no message without the page bridge's token", async () => {
    const target = path.join(app.dir, 'written-by-a-frame.txt');
    const post = `return window.webkit.messageHandlers.brindlewick
         .postMessage(JSON.stringify({ kind: 'command', name: 'write_text_file', args: { path: arguments[0], content: 'x' },
                                       token: 'guessed' }))
         .then(() => 'answered', (e) => String(e && e.message ? e.message : e));`;
    // The top frame itself, past its bridge: refused as well.
    assert.equal(await app.driver.executeScript(post, target), 'this frame may not call the host');
    await app.driver.executeScript(
      `for (const [id, attrs] of [['srcdoc-frame', { srcdoc: '<p>frame</p>' }],
                                   ['blob-frame', { src: URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' })) }]]) {
         const frame = document.createElement('iframe');
         frame.id = id;
         Object.assign(frame, attrs);
         document.body.append(frame);
       }`,
    );
    try {
      for (const id of ['srcdoc-frame', 'blob-frame']) {
        const frame = await app.driver.findElement({ id });
        await app.driver.switchTo().frame(frame);
        const answer = await app.driver.executeScript(
          `if (!window.webkit || !window.webkit.messageHandlers.brindlewick) return 'no handler';
           ${post.replace("token: 'guessed'", 'token: window.__brindlewick ? "leaked" : undefined')}`,
          target,
        );
        assert.ok(['this frame may not call the host', 'no handler'].includes(answer), `${id}: ${answer}`);
        await app.driver.switchTo().defaultContent();
      }
    } finally {
      await app.driver.switchTo().defaultContent();
      await app.driver.executeScript(`document.querySelectorAll('#srcdoc-frame, #blob-frame').forEach((f) => f.remove())`);
    }
    assert.equal(fs.existsSync(target), false);
    // The page's own bridge still works.
    assert.equal((await app.invoke('write_text_file', { path: target, content: 'from the app' })).ok, true);
    assert.equal(fs.readFileSync(target, 'utf8'), 'from the app');
  });

  it('answers a project whose data file is a FIFO with an error, and keeps answering', async () => {
    const project = path.join(app.dir, 'fifo project');
    fs.mkdirSync(path.join(project, '.brindlewick'), { recursive: true });
    execFileSync('mkfifo', [path.join(project, '.brindlewick/project.json')]);
    const loaded = await app.invoke('load_project_data', { projectPath: project });
    assert.deepEqual(loaded, { ok: false, error: path.join(project, '.brindlewick/project.json') + ' is not a regular file' });
    assert.equal((await app.invoke('list_windows')).ok, true);
  });
});
