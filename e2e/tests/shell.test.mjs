import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp, waitFor } from '../lib/app.mjs';

describe('desktop shell: page policy, opener, dialogs', () => {
  let app;
  let openerLog;
  before(async () => {
    // A stand-in for the system's opener that records what it was asked to open.
    const bin = fs.mkdtempSync('/tmp/bw-fake-bin-');
    openerLog = path.join(bin, 'opened.txt');
    fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> "${openerLog}"\n`, { mode: 0o755 });
    app = await launchApp({
      env: { PATH: `${bin}:${process.env.PATH}` },
      dialogAnswers: ['/home/u/project', null, ['/tmp/a.png', '/tmp/b b.pdf']],
    });
  });
  after(async () => app?.close());

  it('serves the page from the app origin under a policy that forbids inline script and eval', async () => {
    const result = await app.run(`
      const s = document.createElement('script');
      s.textContent = 'window.__inline = true';
      document.body.appendChild(s);
      let evalBlocked = false;
      try { eval('1 + 1'); } catch (e) { evalBlocked = true; }
      await new Promise((r) => setTimeout(r, 50));
      return { origin: location.origin, secure: isSecureContext, inline: window.__inline ?? false, evalBlocked };`);
    assert.deepEqual(result, { origin: 'app://localhost', secure: true, inline: false, evalBlocked: true });
  });

  it('sends new-context links to the system opener and never navigates away', async () => {
    await app.run(`
      for (const [href, target] of [['https://example.com/docs?q=1', '_blank'], ['mailto:team@example.com', '_blank'], ['file:///etc/passwd', '_blank']]) {
        const a = document.createElement('a');
        a.href = href; a.target = target; a.textContent = href;
        document.body.appendChild(a);
        a.click();
      }
      location.href = 'https://example.org/elsewhere';`);
    await waitFor(() => fs.existsSync(openerLog) && fs.readFileSync(openerLog, 'utf8').split('\n').length >= 3, 'the opener');
    // Each link starts its own opener process, so their lines may land in either order.
    assert.deepEqual(fs.readFileSync(openerLog, 'utf8').trim().split('\n').sort(), [
      'https://example.com/docs?q=1',
      'mailto:team@example.com',
    ]);
    assert.equal(await app.driver.getCurrentUrl(), 'app://localhost/index.html');
    const refused = await app.run('return bw.shell("opener.openUrl", { url: "javascript:alert(1)" }).then(() => "opened", (e) => e)');
    assert.match(refused, /only http, https, mailto and tel/);
  });

  it('answers open dialogs with the scripted answers in order', async () => {
    const answers = await app.run(`return [
      await bw.shell('dialog.open', { directory: true }),
      await bw.shell('dialog.open', {}),
      await bw.shell('dialog.open', { multiple: true, filters: [{ name: 'Images', extensions: ['png'] }] }),
    ];`);
    assert.deepEqual(answers, ['/home/u/project', null, ['/tmp/a.png', '/tmp/b b.pdf']]);
  });
});

describe('ending the app', () => {
  it('exit_app ends the process with status 0', async () => {
    const app = await launchApp();
    try {
      const pending = await app
        .run(
          `
        let settled = false;
        bw.invoke('exit_app').then(() => (settled = true), () => (settled = true));
        return 'sent';`,
        )
        .catch((e) => `driver lost the page: ${e.name}`);
      assert.ok(pending === 'sent' || /driver lost the page/.test(pending));
      const status = await waitFor(() => app.exitStatus() !== null && { value: app.exitStatus() }, 'the app to exit');
      assert.equal(status.value, 0);
    } finally {
      await app.close();
    }
  });
});
