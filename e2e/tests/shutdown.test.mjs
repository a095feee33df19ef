import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, waitFor } from '../lib/app.mjs';
import { startStalledSecretService } from '../lib/stalled-secret-service.mjs';

const wmClose = fileURLToPath(new URL('../lib/wm-close.py', import.meta.url));

// What a crash or a fault found at the end would leave on standard error.
const faultLine = /Sanitizer|runtime error|terminate called|Segmentation|core dumped|Aborted|CRITICAL|brindlewick:/;

/**
 * Closes the last window with the window manager's close button, its page not guarding the close (as
 * one still starting, or one whose process ended, does not), and waits for the app to end: answers
 * how long that took and what the app wrote on standard error meanwhile that looks like a fault.
 */
async function closeLastWindow(app) {
  const [[, title]] = (await app.invoke('list_windows')).value;
  await app.run(`return bw.shell('window.interceptClose', { enabled: false })`);
  const linesBefore = app.stderrLines.length;
  const closedAt = Date.now();
  execFileSync('/usr/bin/python3', [wmClose, title]);
  await waitFor(() => app.exitStatus() !== null, 'the app to end', 30000);
  const took = Date.now() - closedAt;
  return { took, faults: app.stderrLines.slice(linesBefore).filter((line) => faultLine.test(line)) };
}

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
      assert.equal((await app.invoke('list_windows')).ok, true);

      const { took, faults } = await closeLastWindow(app);
      assert.equal(app.exitStatus(), 0);
      assert.ok(took < 8000, `the app took ${took} ms to end`);
      assert.deepEqual(faults, []);
    } finally {
      await app.close();
      service.stop();
    }
  });

  it('ends the process soon while a model download trickles in, and leaves no partial file', async () => {
    // A model repository on the loopback that answers with a large file, a little at a time.
    let requested = false;
    const timers = new Set();
    const server = http.createServer((request, response) => {
      requested = true;
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(200 << 20) });
      const timer = setInterval(() => response.write(Buffer.alloc(1024)), 100);
      timers.add(timer);
      response.on('close', () => clearInterval(timer));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const app = await launchApp({
      settings: { appLang: 'en', whisperModelBaseUrl: `http://127.0.0.1:${server.address().port}/` },
      captureStderr: true,
    });
    const store = path.join(app.dir, 'data', 'com.brindlewick.app', 'whisper-models');
    try {
      await app.run(`window.__download = bw.invoke('download_whisper_model', { modelName: 'tiny' }).catch(String);`);
      await waitFor(() => requested, 'the download to start');

      const { took, faults } = await closeLastWindow(app);
      assert.equal(app.exitStatus(), 0);
      assert.ok(took < 8000, `the app took ${took} ms to end`);
      assert.deepEqual(faults, []);
      const left = fs.existsSync(store) ? fs.readdirSync(store) : [];
      assert.deepEqual(left, []);
    } finally {
      await app.close();
      for (const timer of timers) clearInterval(timer);
      server.closeAllConnections();
      server.close();
    }
  });
});
