import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, Key } from 'selenium-webdriver';
import { appBinary, launchApp, waitFor } from '../lib/app.mjs';
import { clickMenuEntry, clickOn, commandBar, newTab, openTabMenu, reloadWithSettings, tabIds } from './terminal-helpers.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const microphone = path.join(repo, 'scripts/test-microphone.sh');
const whisperCli = path.join(repo, 'host/whisper-cpp/build/bin/whisper-cli');

const voiceButton = (app, id) => app.driver.findElement(By.css(`[data-command-bar="${id}"] .dictation-button`));
const buttonState = (app, id) =>
  app.run(`return document.querySelector('[data-command-bar="' + arguments[0] + '"] .dictation-button')?.dataset.state`, id);
const alertText = (app) => app.run(`return document.querySelector('.dictation-problem[role="alert"]')?.textContent ?? null`);

/** The user's runtime folder for the app (private to the user, as the system makes it). */
function runtimeDir(root) {
  const dir = path.join(root, 'run');
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dir;
}
const recordingFolder = (root) => path.join(root, 'run', 'brindlewick');
/** The recording files there, with their sizes. */
const recordings = (root) =>
  fs.existsSync(recordingFolder(root))
    ? fs.readdirSync(recordingFolder(root)).map((name) => ({ name, size: fs.statSync(path.join(recordingFolder(root), name)).size }))
    : [];
const modeOf = (file) => fs.lstatSync(file).mode & 0o7777;

/** The app and its capture helper copied into a folder of their own (nothing beside them yet); answers the folder. */
function appOfItsOwn(root, name) {
  const bin = path.join(root, name);
  fs.mkdirSync(bin, { recursive: true });
  for (const program of ['brindlewick', 'voxtrel']) {
    fs.copyFileSync(path.join(path.dirname(appBinary), program), path.join(bin, program));
    fs.chmodSync(path.join(bin, program), 0o755);
  }
  return bin;
}

/** A stand-in Whisper model in the app's model store, for a stand-in whisper-cli that never reads it. */
function standInModel(app) {
  const store = path.join(app.dir, 'data/com.brindlewick.app/whisper-models');
  fs.mkdirSync(store, { recursive: true });
  fs.writeFileSync(path.join(store, 'ggml-small.bin'), 'a stand-in model');
}

/** From now on `window.__levels` counts the level lines the capture helper sends while it records. */
const countLevelLines = (app) =>
  app.run(`window.__levels = 0; bw.listen('voice-transcript', (line) => { if (line.startsWith('{"level"')) window.__levels++; });`);

/** A window in the terminal view with one tab, whose command bar offers the voice button. */
async function terminalWithCommandBar(env, root) {
  const app = await launchApp({ env: { SHELL: '/bin/bash', TMPDIR: root, XDG_RUNTIME_DIR: runtimeDir(root), ...env } });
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

      // The recording lies in a folder only the user can enter, in a file only the user can read.
      const [recording] = recordings(root);
      assert.ok(recording, 'a recording file while recording');
      assert.match(recording.name, /^voice-\w{6}\.wav$/);
      assert.equal(modeOf(recordingFolder(root)), 0o700);
      assert.equal(modeOf(path.join(recordingFolder(root), recording.name)), 0o600);
      assert.equal(fs.existsSync(path.join(root, 'brindlewick_voice.wav')), false);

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
      else assert.match(outcome.message, /^No speech-to-text available: whisper-cli was found neither beside the app nor on PATH\./);
      assert.deepEqual(recordings(root), [], 'the recording was deleted');
      // The focus stayed in the command bar, where the transcript belongs.
      assert.equal(await app.run(`return document.activeElement?.classList.contains('terminal-command-input')`), true);
    } finally {
      await app.close();
    }
  });

  it('keeps both transcripts when a second window dictates while the first one is transcribed', async () => {
    // The app from a folder of its own with a stand-in whisper-cli beside it: the first transcription
    // waits until the test lets it go, and each answers only for a recording with audio in it.
    const bin = appOfItsOwn(root, 'app');
    fs.writeFileSync(
      path.join(bin, 'whisper-cli'),
      `#!/bin/sh
dir="$(dirname "$0")"
n=$(( $(cat "$dir/calls" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$dir/calls"
i=0
if [ "$n" = 1 ]; then while [ ! -e "$dir/release" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done; fi
size=$(stat -c %s "$4" 2>/dev/null || echo 0)
[ "$size" -gt 2000 ] || { echo "no audio in $4 ($size bytes)" >&2; exit 1; }
[ "$n" = 1 ] && echo "first dictation" || echo "second dictation"
`,
      { mode: 0o755 },
    );
    const calls = () => Number(fs.existsSync(path.join(bin, 'calls')) ? fs.readFileSync(path.join(bin, 'calls'), 'utf8') : 0);
    const { app, id: first } = await terminalWithCommandBar(
      { PULSE_SERVER: pulseServer, BRINDLEWICK_BIN: path.join(bin, 'brindlewick') },
      root,
    );
    try {
      standInModel(app);
      // A second tab, moved to a window of its own.
      const second = await newTab(app);
      await openTabMenu(app, second);
      await clickMenuEntry(app, 'Move to new window');
      await waitFor(async () => !(await tabIds(app)).includes(second), 'the tab to leave');
      const main = await app.driver.getWindowHandle();
      const other = await app.switchToLabel('window-2');
      await waitFor(async () => (await tabIds(app)).includes(second), 'the tab in window-2');
      // The new window asks which project to show once it has read the list; it shows none.
      await waitFor(() => app.run(`return !!document.querySelector('[data-testid="picker-cancel"]')`), 'the project picker');
      await clickOn(app, '[data-testid="picker-cancel"]');
      await waitFor(async () => !(await app.run(`return !!document.querySelector('[data-testid="picker-cancel"]')`)), 'the picker closed');
      await app.driver.switchTo().window(main);

      // The first window records and stops; its transcription waits.
      const levelLines = async (from) => {
        await countLevelLines(app);
        await waitFor(() => app.run(`return window.__levels >= 5`), `level lines while ${from} records`);
      };
      await (await commandBar(app, first)).click();
      await (await voiceButton(app, first)).click();
      await levelLines('the first window');
      await (await voiceButton(app, first)).click();
      await waitFor(() => calls() === 1, 'the first transcription to begin');

      // Meanwhile the second window records.
      await app.driver.switchTo().window(other);
      await (await commandBar(app, second)).click();
      await (await voiceButton(app, second)).click();
      await waitFor(async () => (await buttonState(app, second)) === 'recording', 'the second window recording');
      await levelLines('the second window');
      fs.writeFileSync(path.join(bin, 'release'), '');
      await app.driver.switchTo().window(main);
      await waitFor(
        async () => (await (await commandBar(app, first)).getAttribute('value')) === 'first dictation.',
        'the first transcript',
        20000,
      );

      await app.driver.switchTo().window(other);
      await (await voiceButton(app, second)).click();
      const outcome = await waitFor(
        async () => (await (await commandBar(app, second)).getAttribute('value')) || (await alertText(app)),
        'the second transcript',
        20000,
      );
      assert.equal(outcome, 'second dictation.');
      await waitFor(() => recordings(root).length === 0, 'both recordings deleted');
      await app.driver.switchTo().window(main);
    } finally {
      fs.writeFileSync(path.join(bin, 'release'), ''); // a transcription still waiting ends
      await app.close();
    }
  });

  it('runs a whisper-cli that is installed on PATH only', async () => {
    // The app from a folder of its own, with nothing beside it nor in a development layout above it.
    const bin = appOfItsOwn(root, 'path-app');
    const tools = path.join(root, 'path-tools');
    fs.mkdirSync(tools, { recursive: true });
    fs.writeFileSync(path.join(tools, 'whisper-cli'), '#!/bin/sh\necho "found on the path"\n', { mode: 0o755 });
    const { app, id } = await terminalWithCommandBar(
      { PULSE_SERVER: pulseServer, BRINDLEWICK_BIN: path.join(bin, 'brindlewick'), PATH: `${tools}:${process.env.PATH}` },
      root,
    );
    try {
      standInModel(app);
      await countLevelLines(app);
      await (await commandBar(app, id)).click();
      await (await voiceButton(app, id)).click();
      await waitFor(() => app.run(`return window.__levels >= 2`), 'level lines while recording');
      await (await voiceButton(app, id)).click();
      const outcome = await waitFor(
        async () => (await (await commandBar(app, id)).getAttribute('value')) || (await alertText(app)),
        'a transcript or a message',
        30000,
      );
      assert.equal(outcome, 'found on the path.');
    } finally {
      await app.close();
    }
  });

  it('keeps dictation that no field takes in a notice, and Insert puts it into the field the user enters next', async () => {
    const bin = appOfItsOwn(root, 'notice-app');
    fs.writeFileSync(path.join(bin, 'whisper-cli'), '#!/bin/sh\necho "spoken into the void"\n', { mode: 0o755 });
    const { app } = await terminalWithCommandBar({ PULSE_SERVER: pulseServer, BRINDLEWICK_BIN: path.join(bin, 'brindlewick') }, root);
    try {
      standInModel(app);
      await countLevelLines(app);
      // The Settings view takes no dictation, and no field has the focus.
      await app.driver.findElement(By.css('[data-testid="nav-settings"]')).click();
      await (await waitFor(() => app.driver.findElement(By.css('[data-section="ai"]')), 'the Settings view')).click();
      await waitFor(() => app.run(`return !!document.querySelector('[data-testid="settings-ollama-url"]')`), 'the assistant section');
      await app.run(`document.activeElement?.blur()`);
      const voiceKey = () =>
        app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(Key.SPACE).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      await voiceKey();
      await waitFor(() => app.run(`return window.__levels >= 2`), 'level lines while recording');
      await voiceKey();
      await waitFor(() => app.run(`return !!document.querySelector('[data-testid="dictation-notice"]')`), 'the notice', 30000);
      assert.equal(
        await app.run(`return document.querySelector('[data-testid="dictation-notice-text"]').textContent`),
        'spoken into the void.',
      );

      await app.driver.findElement(By.css('[data-testid="dictation-insert"]')).click();
      const field = app.driver.findElement(By.css('[data-testid="settings-ollama-url"]'));
      await field.click();
      await waitFor(async () => (await field.getAttribute('value')).includes('spoken into the void.'), 'the text in the field');
      assert.equal(await app.run(`return !!document.querySelector('[data-testid="dictation-notice"]')`), false);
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
