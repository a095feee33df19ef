import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSettingsFile } from '../../testing/fakeSettingsFile';
import { deriveSettings, SettingsModel } from './settingsModel';
import { SettingsDocumentQueue } from './settingsDocument';

let restore = () => {};
afterEach(() => {
  restore();
  vi.restoreAllMocks();
});
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

async function loadedModel(file: FakeSettingsFile, systemDark = false) {
  restore = file.host.install();
  const model = new SettingsModel(new SettingsDocumentQueue(), systemDark);
  await model.load();
  return model;
}

const view = (model: SettingsModel) => ({ ...model.getSnapshot(), ...deriveSettings(model.getSnapshot()) });

describe('loading', () => {
  it('applies the legacy keys', async () => {
    const model = await loadedModel(
      FakeSettingsFile.withDocument({
        theme: { mode: 'dark', customBg: '#202020' },
        llm: { apiKey: 'sk-old', ollamaModel: 'llama3' },
        whisperLang: 'de',
      }),
    );
    expect(view(model)).toMatchObject({
      loaded: true,
      isDark: true,
      customBg: '#202020',
      llmApiKeys: { claude: 'sk-old' },
      llmModel: 'llama3',
      appLang: 'de',
    });
  });

  it.each([
    ['a missing file', () => new FakeSettingsFile(null)],
    ['a file that is not JSON', () => new FakeSettingsFile('{ broken')],
    [
      'a failing command',
      () => {
        const file = new FakeSettingsFile();
        file.host.handle('load_app_settings', () => Promise.reject('denied'));
        return file;
      },
    ],
  ])('keeps the defaults and is marked loaded for %s', async (_, make) => {
    const model = await loadedModel(make());
    expect(model.getSnapshot()).toMatchObject({ loaded: true, mode: 'auto', terminalFontSize: 14, appLang: 'en' });
  });

  it('keeps a value set while loading', async () => {
    const file = FakeSettingsFile.withDocument({ appLang: 'en', codeAgent: 'aider' });
    restore = file.host.install();
    const model = new SettingsModel(new SettingsDocumentQueue());
    const loading = model.load();
    model.setAppLang('de');
    await loading;
    expect(model.getSnapshot()).toMatchObject({ appLang: 'de', codeAgent: 'aider' });
    await model.whenSaved();
    expect(file.document()).toMatchObject({ appLang: 'de', codeAgent: 'aider' });
  });
});

describe('saving', () => {
  it('gets two setters of the same moment both into the file, keeping other keys', async () => {
    const file = FakeSettingsFile.withDocument({ projects: [{ id: 'p1' }], llm: { apiKeys: { google: 'g' } } });
    const model = await loadedModel(file);
    model.setLlmProvider('claude');
    model.setLlmModel('claude-sonnet-4-6');
    model.setLlmApiKey('claude', 'sk-ant');
    model.setTerminalFontSize(16);
    expect(model.getSnapshot()).toMatchObject({ llmProvider: 'claude', llmModel: 'claude-sonnet-4-6' });
    await model.whenSaved();
    expect(file.document()).toEqual({
      projects: [{ id: 'p1' }],
      llm: { provider: 'claude', model: 'claude-sonnet-4-6', apiKeys: { google: 'g', claude: 'sk-ant' } },
      terminalFontSize: 16,
    });
    expect(file.text).toBe(JSON.stringify(file.document(), null, 2));
  });

  it('starts each update from the current file', async () => {
    const file = FakeSettingsFile.withDocument({});
    const model = await loadedModel(file);
    // Another window writes a key this window has never seen.
    file.text = JSON.stringify({ projects: [{ id: 'elsewhere' }] });
    model.setShowCommandBar(false);
    await model.whenSaved();
    expect(file.document()).toEqual({ projects: [{ id: 'elsewhere' }], showCommandBar: false });
  });

  it("lands the changes of two windows made at the same moment, each retrying on the other's save", async () => {
    const file = FakeSettingsFile.withDocument({ projects: [{ id: 'p1' }] });
    const first = await loadedModel(file);
    const second = new SettingsModel(new SettingsDocumentQueue());
    await second.load();
    const saves = vi.spyOn(file.host, 'invoke');
    first.setAppLang('de');
    second.setTerminalFontSize(18);
    second.setLlmApiKey('openai', 'sk-2');
    await Promise.all([first.whenSaved(), second.whenSaved()]);
    expect(file.document()).toEqual({
      projects: [{ id: 'p1' }],
      appLang: 'de',
      terminalFontSize: 18,
      llm: { apiKeys: { openai: 'sk-2' } },
    });
    // The overtaken save was refused and applied again to the newer document.
    expect(saves.mock.calls.filter(([name]) => name === 'save_app_settings').length).toBeGreaterThan(3);
  });

  it('writes a burst of changes made during a save with one more save, in order', async () => {
    const file = FakeSettingsFile.withDocument({});
    const model = await loadedModel(file);
    const url = 'http://127.0.0.1:11999';
    for (let i = 1; i <= url.length; i++) model.setOllamaUrl(url.slice(0, i));
    model.setTerminalFontSize(19);
    await model.whenSaved();
    expect(file.document()).toEqual({ llm: { ollamaUrl: url }, terminalFontSize: 19 });
    expect(file.writes).toBe(2);
  });

  it('lands a change while another window overtakes its save again and again', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const file = FakeSettingsFile.withDocument({});
    const model = await loadedModel(file);
    // Another window saves between each of this window's reads and its save, twelve times over.
    let overtaken = 0;
    file.host.handle('load_app_settings', async () => {
      const text = file.text ?? 'null';
      if (overtaken < 12) file.text = JSON.stringify({ ...file.document(), otherWindow: ++overtaken });
      return text;
    });
    model.setMode('light');
    await model.whenSaved();
    expect(file.document()).toEqual({ otherWindow: 12, theme: { mode: 'light' } });
  });

  it('drops an edit that fails and writes the others of its save', async () => {
    const file = FakeSettingsFile.withDocument({});
    const model = await loadedModel(file);
    const queue = new SettingsDocumentQueue();
    model.setAppLang('de');
    void queue.update(() => {
      throw new Error('broken edit');
    });
    void queue.update((doc) => {
      doc.showCommandBar = false;
    });
    await Promise.all([model.whenSaved(), queue.idle()]);
    expect(file.document()).toEqual({ appLang: 'de', showCommandBar: false });
  });

  it.each([
    ['not JSON', '{"appLang": "de",'],
    ['not an object', '["x"]'],
  ])('never replaces a document that is %s', async (_, text) => {
    const file = new FakeSettingsFile(text);
    const model = await loadedModel(file);
    model.setAppLang('de');
    model.setMode('dark');
    await model.whenSaved();
    expect(file.text).toBe(text);
    expect(file.writes).toBe(0);
    expect(model.getSnapshot()).toMatchObject({ appLang: 'de', mode: 'dark' });
  });

  it('keeps the change in memory when saving fails', async () => {
    const file = FakeSettingsFile.withDocument({});
    file.host.handle('save_app_settings', () => Promise.reject('disk full'));
    const model = await loadedModel(file);
    model.setWhisperModel('medium');
    await model.whenSaved();
    expect(model.getSnapshot().whisperModel).toBe('medium');
  });

  it('writes the new provider and an empty model in one update', async () => {
    const file = FakeSettingsFile.withDocument({ llm: { provider: 'openai', model: 'gpt-4.1' } });
    const model = await loadedModel(file);
    model.setLlmProvider('google');
    expect(model.getSnapshot()).toMatchObject({ llmProvider: 'google', llmModel: '' });
    await model.whenSaved();
    expect(file.writes).toBe(1);
    expect(file.document()).toEqual({ llm: { provider: 'google', model: '' } });
  });
});

describe('theme settings', () => {
  it('clears both custom backgrounds and the accent when the scheme changes, in one update', async () => {
    const file = FakeSettingsFile.withDocument({
      theme: { schemeId: 'violet', customBgDark: '#111111', customBgLight: '#eeeeee', customAccent: '#ff0000', customBg: '#111111' },
    });
    const model = await loadedModel(file);
    model.setSchemeId('gold');
    expect(model.getSnapshot()).toMatchObject({ schemeId: 'gold', customBgDark: null, customBgLight: null, customAccent: null });
    await model.whenSaved();
    expect(file.writes).toBe(1);
    expect(file.document()).toEqual({
      theme: { schemeId: 'gold', customBgDark: null, customBgLight: null, customAccent: null },
    });
  });

  it.each([
    ['setMode', (m: SettingsModel) => m.setMode('light')],
    ['setCustomBg', (m: SettingsModel) => m.setCustomBg('#123456')],
    ['setCustomAccent', (m: SettingsModel) => m.setCustomAccent(null)],
  ])('%s removes the legacy background key', async (_, act) => {
    const file = FakeSettingsFile.withDocument({ theme: { customBg: '#202020', mode: 'dark' } });
    const model = await loadedModel(file);
    act(model);
    await model.whenSaved();
    expect(file.document().theme).not.toHaveProperty('customBg');
  });

  it('leaves the legacy background key alone on other writes', async () => {
    const file = FakeSettingsFile.withDocument({ theme: { customBg: '#202020' } });
    const model = await loadedModel(file);
    model.setAppLang('de');
    await model.whenSaved();
    expect(file.document().theme).toEqual({ customBg: '#202020' });
  });

  it('writes the custom background of the current darkness', async () => {
    const file = FakeSettingsFile.withDocument({ theme: { mode: 'dark' } });
    const model = await loadedModel(file);
    model.setCustomBg('#101010');
    model.setMode('light');
    model.setCustomBg('#f0f0f0');
    await model.whenSaved();
    expect(file.document().theme).toEqual({ mode: 'light', customBgDark: '#101010', customBgLight: '#f0f0f0' });
    expect(view(model).customBg).toBe('#f0f0f0');
  });

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['auto', true, true],
    ['auto', false, false],
  ] as const)('mode %s with a dark system %s is dark: %s', async (mode, systemDark, isDark) => {
    const model = await loadedModel(FakeSettingsFile.withDocument({ theme: { mode } }), systemDark);
    expect(view(model).isDark).toBe(isDark);
  });

  it('follows the system preference in auto mode with the background of that darkness', async () => {
    const file = FakeSettingsFile.withDocument({ theme: { customBgDark: '#101010', customBgLight: '#f0f0f0' } });
    const model = await loadedModel(file, false);
    expect(view(model)).toMatchObject({ isDark: false, customBg: '#f0f0f0' });
    model.setSystemDark(true);
    expect(view(model)).toMatchObject({ isDark: true, customBg: '#101010' });
  });

  it('uses the first scheme for an unknown scheme id', async () => {
    const model = await loadedModel(FakeSettingsFile.withDocument({ theme: { schemeId: 'plaid' } }));
    expect(view(model).scheme.id).toBe('violet');
  });

  it('takes the application language as speech language when that is "auto"', async () => {
    const model = await loadedModel(FakeSettingsFile.withDocument({ whisperLang: 'auto', appLang: 'de' }));
    expect(view(model).effectiveWhisperLang).toBe('de');
    model.setWhisperLang('fr');
    expect(view(model).effectiveWhisperLang).toBe('fr');
    await model.whenSaved();
  });
});
