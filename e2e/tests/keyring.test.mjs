import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { startStalledSecretService } from '../lib/stalled-secret-service.mjs';

describe('a Secret Service that never answers', () => {
  let app;
  let service;
  const find = (css) => app.driver.findElement(By.css(css));
  const exists = (css) => app.run(`return !!document.querySelector(arguments[0])`, css);
  const settingsText = () => {
    try {
      return fs.readFileSync(path.join(app.dir, 'data', 'com.moltar.brindlewick', 'settings.json'), 'utf8');
    } catch {
      return '';
    }
  };

  before(async () => {
    service = await startStalledSecretService();
    // With a settings file, every read of the settings asks the Secret Service for the keys.
    app = await launchApp({ env: { DBUS_SESSION_BUS_ADDRESS: service.address, SHELL: '/bin/bash' }, settings: { appLang: 'en' } });
  });
  after(async () => {
    await app?.close();
    service?.stop();
  });

  it('keeps windows, commands and terminals answering while a settings save with an API key waits on it', async () => {
    // The user picks a provider and types its key: both saves now wait on the Secret Service.
    await find('[data-testid="nav-settings"]').click();
    await waitFor(() => exists('[data-testid="settings-view"]'), 'the Settings view');
    await find('[data-section="ai"]').click();
    await find('[data-testid="settings-view"] [data-value="openai"]').click();
    const keyField = await waitFor(
      async () => (await app.driver.findElements(By.css('[data-testid="settings-api-key"]')))[0],
      'the key field',
    );
    await keyField.sendKeys('sk-waiting-on-the-keyring');
    const pending = () => !settingsText().includes('openai');

    // Commands answer, on the main thread and on the worker threads.
    assert.equal((await app.invoke('list_windows')).ok, true);
    assert.ok('ok' in (await app.invoke('list_ollama_models')));
    // A second window starts (its own settings loads wait too) and answers as well.
    assert.deepEqual(await app.invoke('open_new_window'), { ok: true, value: null });
    const main = await app.driver.getWindowHandle();
    await app.switchToLabel('window-2');
    await app.waitForPage();
    assert.ok('ok' in (await app.invoke('list_ollama_models')));
    assert.ok('ok' in (await app.invoke('check_app_installed', { appName: 'Lumivard' })));
    await app.driver.switchTo().window(main);

    // A shell starts and echoes what is written to it. (The terminal view itself needs the project
    // list, which the app reads with the settings, so it waits for the Secret Service too.)
    assert.deepEqual(await app.invoke('spawn_shell', { id: 'term_keyring', cwd: null }), { ok: true, value: true });
    await app.invoke('write_to_pty', { id: 'term_keyring', data: 'echo keyring-$((6*7))\n' });
    let output = '';
    await waitFor(async () => {
      const read = await app.invoke('read_from_pty', { id: 'term_keyring' });
      output += read.ok ? read.value : '';
      return /keyring-42/.test(output);
    }, 'the echo of the shell');
    await app.invoke('kill_shell', { id: 'term_keyring' });

    // All of that happened while the settings were still waiting on the Secret Service.
    assert.ok(pending(), settingsText());
  });
});
