// The app as the Debian package installs it: unpacked from build/package/ (scripts/package.sh) into a
// folder of its own, far from the build and the sources, it must start, show its window, answer
// commands, find its capture helper and show its version in Settings.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const packageFolder = path.resolve(here, '../../build/package');
const debs = fs.existsSync(packageFolder) ? fs.readdirSync(packageFolder).filter((name) => /^brindlewick_.*\.deb$/.test(name)) : [];
// scripts/test.sh builds the package before this runs and requires it; run alone, the test needs one.
const missing = debs.length === 1 ? false : `needs exactly one package in build/package (found ${debs.length}); run scripts/package.sh`;
if (missing && process.env.BRINDLEWICK_REQUIRE_PACKAGE === '1') throw new Error(missing);

const windowTitles = () => JSON.parse(execFileSync('/usr/bin/python3', [path.join(here, '../lib/window-titles.py')], { encoding: 'utf8' }));

describe('the installed package', { skip: missing }, () => {
  let root;
  let app;
  let version;

  before(async () => {
    const deb = path.join(packageFolder, debs[0]);
    version = execFileSync('dpkg-deb', ['-f', deb, 'Version'], { encoding: 'utf8' }).trim();
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-package-'));
    execFileSync('dpkg-deb', ['-x', deb, path.join(root, 'installed')]);
    // No audio server: the capture helper answers at once that it cannot record.
    app = await launchApp({
      env: { BRINDLEWICK_BIN: path.join(root, 'installed/usr/bin/brindlewick'), PULSE_SERVER: path.join(root, 'no-pulse') },
    });
  });
  after(async () => {
    await app?.close();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  it('shows its window and answers with the version the package was built as', async () => {
    await waitFor(() => windowTitles().includes('Brindlewick'), 'the window titled Brindlewick');
    assert.deepEqual(await app.invoke('get_app_version'), { ok: true, value: version });
    await app.driver.findElement(By.css('[data-testid="nav-settings"]')).click();
    const shown = await waitFor(
      () => app.run(`return document.querySelector('[data-testid="settings-version"]')?.textContent`),
      'the version in Settings',
    );
    assert.equal(shown, `Version ${version}`);
  });

  it('runs the capture helper installed beside it', async () => {
    await app.run(`window.__helperLines = []; bw.listen('voice-transcript', (line) => window.__helperLines.push(line));`);
    const started = await app.invoke('start_voice_recognition', { lang: 'en' });
    assert.deepEqual(started, { ok: true, value: null });
    // Only a helper that ran writes one of its status lines.
    const lines = await waitFor(
      () => app.run(`return window.__helperLines.some((line) => /^\\{"(status|error)"/.test(line)) && window.__helperLines`),
      'a status line of the capture helper',
    );
    assert.ok(
      lines.includes('{"error":"failed to start recording"}') || lines.includes('{"status":"recording"}'),
      `unexpected lines: ${lines.join(' | ')}`,
    );
  });
});
