// The application settings as the model holds them, their defaults, and how they are read from the
// settings document (a nested JSON object: "theme.mode" is the key `mode` of the object `theme`).

export type ThemeMode = 'auto' | 'light' | 'dark';
export type LlmProvider = 'openai' | 'claude' | 'google' | 'ollama';
export type WhisperProvider = 'local' | 'openai';
export type WhisperModel = 'small' | 'medium' | 'large-v3';
export type CodeAgent = 'claude-code' | 'aider';

export const DEFAULT_OLLAMA_URL = 'http://localhost:11434';
export const DEFAULT_MOLTAR_URL = 'ws://localhost:3500';

export interface SettingsValues {
  mode: ThemeMode;
  schemeId: string;
  customBgDark: string | null;
  customBgLight: string | null;
  customAccent: string | null;
  showCommandBar: boolean;
  /** Desktop notifications when a terminal's program waits or finishes unwatched. */
  terminalNotifications: boolean;
  /** The host brings the last session's windows and tabs back at start (read by the host). */
  restoreTerminals: boolean;
  /** Restored tabs show their earlier output; while off, no output is saved. */
  restoreOutput: boolean;
  llmProvider: LlmProvider;
  llmApiKeys: Readonly<Record<string, string>>;
  llmModel: string;
  llmTemperature: number | null;
  ollamaUrl: string;
  appLang: string;
  whisperLang: string;
  whisperProvider: WhisperProvider;
  whisperApiKey: string;
  whisperModel: WhisperModel;
  terminalFontFamily: string;
  terminalFontSize: number;
  codeAgent: CodeAgent;
  codeAgentModel: string;
  ecosystemMode: string;
  openInLumivard: boolean;
  moltarUrl: string;
}

export const DEFAULT_SETTINGS: Readonly<SettingsValues> = {
  mode: 'auto',
  schemeId: 'violet',
  customBgDark: null,
  customBgLight: null,
  customAccent: null,
  showCommandBar: true,
  terminalNotifications: true,
  restoreTerminals: true,
  restoreOutput: true,
  // Local first: with no key to use, the local model server is the provider that works.
  llmProvider: 'ollama',
  llmApiKeys: {},
  llmModel: '',
  llmTemperature: null,
  ollamaUrl: DEFAULT_OLLAMA_URL,
  appLang: 'en',
  whisperLang: 'auto',
  whisperProvider: 'local',
  whisperApiKey: '',
  whisperModel: 'small',
  terminalFontFamily: 'Menlo, monospace',
  terminalFontSize: 14,
  codeAgent: 'claude-code',
  codeAgentModel: '',
  ecosystemMode: 'local',
  openInLumivard: true,
  moltarUrl: DEFAULT_MOLTAR_URL,
};

/** Where each value lives in the document. */
export const DOCUMENT_PATHS = {
  mode: ['theme', 'mode'],
  schemeId: ['theme', 'schemeId'],
  customBgDark: ['theme', 'customBgDark'],
  customBgLight: ['theme', 'customBgLight'],
  customAccent: ['theme', 'customAccent'],
  showCommandBar: ['showCommandBar'],
  terminalNotifications: ['terminalNotifications'],
  restoreTerminals: ['restoreTerminals'],
  restoreOutput: ['restoreOutput'],
  llmProvider: ['llm', 'provider'],
  llmApiKeys: ['llm', 'apiKeys'],
  llmModel: ['llm', 'model'],
  llmTemperature: ['llm', 'temperature'],
  ollamaUrl: ['llm', 'ollamaUrl'],
  appLang: ['appLang'],
  whisperLang: ['whisperLang'],
  whisperProvider: ['whisperProvider'],
  whisperApiKey: ['whisperApiKey'],
  whisperModel: ['whisperModel'],
  terminalFontFamily: ['terminalFontFamily'],
  terminalFontSize: ['terminalFontSize'],
  codeAgent: ['codeAgent'],
  codeAgentModel: ['codeAgentModel'],
  ecosystemMode: ['ecosystem', 'mode'],
  openInLumivard: ['ecosystem', 'openInLumivard'],
  moltarUrl: ['ecosystem', 'moltarUrl'],
} as const satisfies Record<keyof SettingsValues, readonly string[]>;

/** Read by older versions only: taken over on load, never written, removed by every theme write. */
export const LEGACY_CUSTOM_BG_PATH = ['theme', 'customBg'] as const;

export type SettingsDocument = Record<string, unknown>;

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function valueAt(doc: SettingsDocument, path: readonly string[]): unknown {
  let node: unknown = doc;
  for (const key of path) {
    if (!isPlainObject(node) || !Object.hasOwn(node, key)) return undefined;
    node = node[key];
  }
  return node;
}

const nonEmptyString = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function stringEntries(value: Record<string, unknown>): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const [provider, key] of Object.entries(value)) if (typeof key === 'string') keys[provider] = key;
  return keys;
}

/**
 * The settings found in a document: a key is taken when its loading condition holds (strings when
 * non-empty, flags and the temperature when set, the font size when non-zero), then the legacy keys
 * fill what is still missing. Values of the wrong type count as missing.
 */
export function readSettings(doc: SettingsDocument): SettingsValues {
  const values: SettingsValues = { ...DEFAULT_SETTINGS };
  const at = (key: keyof SettingsValues) => valueAt(doc, DOCUMENT_PATHS[key]);
  const taken = new Set<keyof SettingsValues>();
  const take = <K extends keyof SettingsValues>(key: K, accept: (v: unknown) => boolean) => {
    const value = at(key);
    if (!accept(value)) return;
    values[key] = value as SettingsValues[K];
    taken.add(key);
  };

  const stringKeys = [
    'mode',
    'schemeId',
    'customBgDark',
    'customBgLight',
    'customAccent',
    'llmProvider',
    'llmModel',
    'ollamaUrl',
    'appLang',
    'whisperLang',
    'whisperProvider',
    'whisperApiKey',
    'whisperModel',
    'terminalFontFamily',
    'codeAgent',
    'codeAgentModel',
    'ecosystemMode',
    'moltarUrl',
  ] as const;
  for (const key of stringKeys) take(key, nonEmptyString);
  take('showCommandBar', isBoolean);
  take('terminalNotifications', isBoolean);
  take('restoreTerminals', isBoolean);
  take('restoreOutput', isBoolean);
  take('openInLumivard', isBoolean);
  take('llmTemperature', isNumber);
  take('terminalFontSize', (v) => isNumber(v) && v !== 0);

  const apiKeys = at('llmApiKeys');
  if (isPlainObject(apiKeys)) values.llmApiKeys = stringEntries(apiKeys);

  const legacyBg = valueAt(doc, LEGACY_CUSTOM_BG_PATH);
  if (!taken.has('customBgDark') && nonEmptyString(legacyBg)) values.customBgDark = legacyBg;

  const legacyKey = valueAt(doc, ['llm', 'apiKey']);
  if (apiKeys === undefined && nonEmptyString(legacyKey)) values.llmApiKeys = { claude: legacyKey };

  const legacyModel = valueAt(doc, ['llm', 'ollamaModel']);
  if (!taken.has('llmModel') && nonEmptyString(legacyModel)) values.llmModel = legacyModel;

  // Documents from before the local default chose no provider and meant OpenAI; with its key they still do.
  if (!taken.has('llmProvider') && values.llmApiKeys.openai) values.llmProvider = 'openai';

  if (!taken.has('appLang') && nonEmptyString(values.whisperLang) && values.whisperLang !== 'auto') {
    values.appLang = values.whisperLang;
  }
  return values;
}

/**
 * Parses the text of load_app_settings. An empty answer or "null" is an empty document; text that
 * is not a JSON object gives undefined, so that no writer replaces a document it cannot read.
 */
export function parseSettingsDocument(text: string | null | undefined): SettingsDocument | undefined {
  if (text == null || text === '' || text === 'null') return {};
  try {
    const doc: unknown = JSON.parse(text);
    if (doc === null) return {};
    return isPlainObject(doc) ? doc : undefined;
  } catch {
    return undefined;
  }
}
