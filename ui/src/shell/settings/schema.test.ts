import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, parseSettingsDocument, readSettings, type SettingsValues } from './schema';

describe('reading the settings document', () => {
  it('gives the defaults for an empty document', () => {
    expect(readSettings({})).toEqual(DEFAULT_SETTINGS);
  });

  it('reads every key from its place in the document', () => {
    const doc = {
      theme: { mode: 'dark', schemeId: 'ocean', customBgDark: '#101010', customBgLight: '#fafafa', customAccent: '#ff0000' },
      showCommandBar: false,
      terminalNotifications: false,
      restoreTerminals: false,
      restoreOutput: false,
      llm: { provider: 'claude', apiKeys: { claude: 'k1' }, model: 'm', temperature: 0.5, ollamaUrl: 'http://o:1' },
      appLang: 'de',
      whisperLang: 'fr',
      whisperProvider: 'openai',
      whisperApiKey: 'wk',
      whisperModel: 'medium',
      terminalFontFamily: 'Fira Code',
      terminalFontSize: 16,
      codeAgent: 'aider',
      codeAgentModel: 'qwen',
      ecosystem: { mode: 'ecosystem', openInLumivard: false, moltarUrl: 'ws://m:1' },
      projects: [{ id: 'p' }],
    };
    expect(readSettings(doc)).toEqual<SettingsValues>({
      mode: 'dark',
      schemeId: 'ocean',
      customBgDark: '#101010',
      customBgLight: '#fafafa',
      customAccent: '#ff0000',
      showCommandBar: false,
      terminalNotifications: false,
      restoreTerminals: false,
      restoreOutput: false,
      llmProvider: 'claude',
      llmApiKeys: { claude: 'k1' },
      llmModel: 'm',
      llmTemperature: 0.5,
      ollamaUrl: 'http://o:1',
      appLang: 'de',
      whisperLang: 'fr',
      whisperProvider: 'openai',
      whisperApiKey: 'wk',
      whisperModel: 'medium',
      terminalFontFamily: 'Fira Code',
      terminalFontSize: 16,
      codeAgent: 'aider',
      codeAgentModel: 'qwen',
      ecosystemMode: 'ecosystem',
      openInLumivard: false,
      moltarUrl: 'ws://m:1',
    });
  });

  it.each<[string, Record<string, unknown>, Partial<SettingsValues>]>([
    ['font size 0 is ignored', { terminalFontSize: 0 }, { terminalFontSize: 14 }],
    ['no provider and no key: the local model server', { llm: { apiKeys: { claude: 'k' } } }, { llmProvider: 'ollama' }],
    ['no provider but an OpenAI key: OpenAI, as before', { llm: { apiKeys: { openai: 'sk' } } }, { llmProvider: 'openai' }],
    ['a chosen provider stays', { llm: { provider: 'google', apiKeys: { openai: 'sk' } } }, { llmProvider: 'google' }],
    ['temperature 0 is kept', { llm: { temperature: 0 } }, { llmTemperature: 0 }],
    ['temperature null is the default', { llm: { temperature: null } }, { llmTemperature: null }],
    [
      'empty strings are ignored',
      { theme: { mode: '', schemeId: '' }, llm: { ollamaUrl: '' } },
      { mode: 'auto', schemeId: 'violet', ollamaUrl: DEFAULT_SETTINGS.ollamaUrl },
    ],
    ['null colours stay null', { theme: { customAccent: null } }, { customAccent: null }],
    [
      'wrong types are ignored',
      { showCommandBar: 'no', terminalFontSize: '16', theme: 'dark' },
      { showCommandBar: true, terminalFontSize: 14, mode: 'auto' },
    ],
    ['legacy customBg is the dark background', { theme: { customBg: '#222222' } }, { customBgDark: '#222222', customBgLight: null }],
    ['customBgDark wins over legacy customBg', { theme: { customBg: '#222222', customBgDark: '#333333' } }, { customBgDark: '#333333' }],
    ['legacy apiKey is the Claude key', { llm: { apiKey: 'old' } }, { llmApiKeys: { claude: 'old' } }],
    ['apiKeys win over legacy apiKey', { llm: { apiKey: 'old', apiKeys: { openai: 'new' } } }, { llmApiKeys: { openai: 'new' } }],
    ['legacy ollamaModel fills a missing model', { llm: { ollamaModel: 'llama3' } }, { llmModel: 'llama3' }],
    ['legacy ollamaModel fills an empty model', { llm: { model: '', ollamaModel: 'llama3' } }, { llmModel: 'llama3' }],
    ['model wins over legacy ollamaModel', { llm: { model: 'gpt', ollamaModel: 'llama3' } }, { llmModel: 'gpt' }],
    ['appLang follows a set whisperLang', { whisperLang: 'fr' }, { appLang: 'fr', whisperLang: 'fr' }],
    ['appLang ignores whisperLang "auto"', { whisperLang: 'auto', appLang: '' }, { appLang: 'en' }],
    ['a set appLang wins over whisperLang', { whisperLang: 'fr', appLang: 'de' }, { appLang: 'de' }],
  ])('%s', (_, doc, expected) => {
    expect(readSettings(doc)).toMatchObject(expected);
  });
});

describe('parsing the loaded text', () => {
  it.each([
    ['', {}],
    ['null', {}],
    ['{"appLang":"de"}', { appLang: 'de' }],
    ['{"appLang":', undefined],
    ['[1, 2]', undefined],
    ['"text"', undefined],
  ])('%j', (text, expected) => {
    expect(parseSettingsDocument(text)).toEqual(expected);
  });
});
