import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { launchApp, waitFor } from '../lib/app.mjs';
import { startStalledSecretService } from '../lib/stalled-secret-service.mjs';

const wmClose = fileURLToPath(new URL('../lib/wm-close.py', import.meta.url));

// What a crash or a fault found at the end would leave on standard error.
const faultLine = /Sanitizer|runtime error|terminate called|Segmentation|core dumped|Aborted|CRITICAL|brindlewick:/;

describe('the last window closing while commands run', () => {
  it('ends the process cleanly and soon while settings calls wait on a keyring that never answers', async () => {
    const service = await startStalledSecretService();
    // With a settings file, every read of the settings asks the Secret Service for the keys: the
    // page's own loads at start wait on it (each for up to a minute).
    const app = await launchApp({
      env: { DBUS_SESSION_BUS_ADDRESS: service.address },
      settings: { appLang: 'en' },
      captureStderr: true,
    });
    try {
      // One more, and a sync call behind it: the bridge takes messages in order, so once that has
      // answered the host has handed the settings call to a worker.
      await app.run(`window.__loading = bw.invoke('load_app_settings').then(() => 'answered', (e) => String(e));`);
      const [[, title]] = (await app.invoke('list_windows')).value;
      const pid = app.appPid();
      assert.ok(pid);

      // A page that does not guard its close (one still starting, or one whose process ended) lets
      // the window manager's close button close the window at once, the last one here.
      await app.run(`return bw.shell('window.interceptClose', { enabled: false })`);
      const linesBefore = app.stderrLines.length;
      const closedAt = Date.now();
      execFileSync('/usr/bin/python3', [wmClose, title]);
      await waitFor(() => app.exitStatus() !== null, 'the app to end', 30000);
      const took = Date.now() - closedAt;

      assert.equal(app.exitStatus(), 0);
      assert.ok(took < 8000, `the app took ${took} ms to end`);
      const faults = app.stderrLines.slice(linesBefore).filter((line) => faultLine.test(line));
      assert.deepEqual(faults, []);
    } finally {
      await app.close();
      service.stop();
    }
  });
});
