import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { commandBar, newTab, reloadWithSettings } from './terminal-helpers.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const microphone = path.join(repo, 'scripts/test-microphone.sh');
const whisperCli = path.join(repo, 'host/whisper-cpp/build/bin/whisper-cli');

const voiceButton = (app, id) => app.driver.findElement(By.css(`[data-command-bar="${id}"] .dictation-button`));
const buttonState = (app, id) =>
  app.run(`return document.querySelector('[data-command-bar="' + arguments[0] + '"] .dictation-button')?.dataset.state`, id);
const alertText = (app) => app.run(`return document.querySelector('.dictation-problem[role="alert"]')?.textContent ?? null`);

/** A window in the terminal view with one tab, whose command bar offers the voice button. */
async function terminalWithCommandBar(env, root) {
  const app = await launchApp({ env: { SHELL: '/bin/bash', TMPDIR: root, ...env } });
  await reloadWithSettings(app, [{ name: 'elsewhere', path: root }], { whisperProvider: 'local', whisperModel: 'small' });
  const id = await newTab(app);
  return { app, id };
}

// Dictation in the real app: the voice button records the default microphone through voxtrel and
// ends with a transcript in the command bar, or with a message that says what is missing.
describe('voice input', () => {
  let root;
  let pulseDir;
  let pulseServer;
  let speech;
  before(() => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-voice-'));
    pulseDir = path.join(root, 'pulse');
    pulseServer = execFileSync(microphone, ['start', pulseDir], { encoding: 'utf8' }).trim().split('=')[1];
    const spoken = path.join(root, 'spoken.wav');
    speech = path.join(root, 'speech.wav');
    execFileSync('espeak-ng', ['-w', spoken, 'Open a new terminal tab.']);
    execFileSync('sox', [spoken, '-r', '16000', '-c', '1', '-b', '16', speech]);
  });
  after(() => {
    if (pulseDir) execFileSync(microphone, ['stop', pulseDir]);
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('records the microphone while the button is on and ends in a transcript or a clear message', async () => {
    const { app, id } = await terminalWithCommandBar({ PULSE_SERVER: pulseServer }, root);
    try {
      // With whisper-cli built in this checkout, a test model in the model store makes the
      // transcription run for real; without it the user is told that speech-to-text is missing.
      const transcribes = fs.existsSync(whisperCli);
      if (transcribes) {
        const store = path.join(app.dir, 'data/com.brindlewick.app/whisper-models');
        fs.mkdirSync(store, { recursive: true });
        execFileSync('python3', [path.join(repo, 'host/speech/tests/make_random_ggml_model.py'), path.join(store, 'ggml-small.bin')]);
      }
      await app.run(`window.__levelLines = 0;
        bw.listen('voice-transcript', (line) => { if (line.startsWith('{"level"')) window.__levelLines++; });`);
      await (await commandBar(app, id)).click();
      await (await voiceButton(app, id)).click();
      await waitFor(async () => (await buttonState(app, id)) === 'recording', 'the button to show recording');
      await waitFor(() => app.run(`return !!document.querySelector('.dictation-level')`), 'the level display');
      // The microphone delivers: level lines arrive before the speech is played.
      await waitFor(() => app.run(`return window.__levelLines >= 2`), 'level lines from the capture helper');

      // Speech played into the microphone moves the level display. The page itself notes the most
      // bars lit, since a level shows for a moment only.
      await app.run(`window.__mostLit = 0;
        window.__litWatch = setInterval(() => {
          window.__mostLit = Math.max(window.__mostLit, document.querySelectorAll('.dictation-level-bar.lit').length);
        }, 10);`);
      execFileSync('paplay', ['--device=test_mic_sink', speech], { env: { ...process.env, PULSE_SERVER: pulseServer } });
      const mostLit = await app.run(`clearInterval(window.__litWatch); return window.__mostLit;`);
      assert.ok(mostLit >= 2, `speech lit ${mostLit} bars of the level display`);

      await (await voiceButton(app, id)).click();
      const outcome = await waitFor(
        async () => {
          const text = await (await commandBar(app, id)).getAttribute('value');
          if (text) return { transcript: text };
          const message = await alertText(app);
          return message && (await buttonState(app, id)) === 'idle' ? { message } : null;
        },
        'a transcript or a message',
        60000,
      );
      if (transcribes) assert.deepEqual(outcome, { transcript: 'w1000.' });
      else assert.match(outcome.message, /^No speech-to-text available: install whisper-cli/);
      assert.equal(fs.existsSync(path.join(root, 'brindlewick_voice.wav')), false, 'the recording was deleted');
      // The focus stayed in the command bar, where the transcript belongs.
      assert.equal(await app.run(`return document.activeElement?.classList.contains('terminal-command-input')`), true);
    } finally {
      await app.close();
    }
  });

  it('says so when there is no microphone', async () => {
    const { app, id } = await terminalWithCommandBar({ PULSE_SERVER: `unix:${path.join(root, 'no-server')}` }, root);
    try {
      await (await voiceButton(app, id)).click();
      const message = await waitFor(() => alertText(app), 'the message', 30000);
      assert.match(message, /^No microphone available\./);
    } finally {
      await app.close();
    }
  });
});
