// The settings of one window: loaded once from the settings document, changed in memory at once by
// the setters, and persisted through the window's document queue.
import { loadAppSettings } from '../../lib/commands';
import {
  DEFAULT_SETTINGS,
  DOCUMENT_PATHS,
  LEGACY_CUSTOM_BG_PATH,
  parseSettingsDocument,
  readSettings,
  type CodeAgent,
  type LlmProvider,
  type SettingsDocument,
  type SettingsValues,
  type ThemeMode,
  type WhisperModel,
  type WhisperProvider,
} from './schema';
import { settingsDocument, removeAt, setAt, type SettingsDocumentQueue } from './settingsDocument';
import { schemeById, type ColorScheme } from './theme';
import { Listeners } from '../../lib/listeners';

export interface SettingsState extends SettingsValues {
  /** True once the document has been read (or found missing or broken). */
  loaded: boolean;
  /** The system's colour preference, which decides the darkness in "auto" mode. */
  systemDark: boolean;
}

export interface DerivedSettings {
  isDark: boolean;
  scheme: ColorScheme;
  /** The custom background of the current darkness. */
  customBg: string | null;
  /** The speech language: `appLang` when `whisperLang` is "auto". */
  effectiveWhisperLang: string;
}

export function deriveSettings(state: SettingsState): DerivedSettings {
  const isDark = state.mode === 'dark' || (state.mode === 'auto' && state.systemDark);
  return {
    isDark,
    scheme: schemeById(state.schemeId),
    customBg: isDark ? state.customBgDark : state.customBgLight,
    effectiveWhisperLang: state.whisperLang === 'auto' ? state.appLang : state.whisperLang,
  };
}

const THEME_KEYS: ReadonlySet<keyof SettingsValues> = new Set(['mode', 'schemeId', 'customBgDark', 'customBgLight', 'customAccent']);

export class SettingsModel {
  private state: SettingsState;
  private readonly listeners = new Listeners();
  private loading: Promise<void> | undefined;
  // Values set before loading finished win over the loaded ones (they are already queued for the file).
  private readonly setEarly = new Set<keyof SettingsValues>();

  constructor(
    private readonly queue: SettingsDocumentQueue = settingsDocument,
    systemDark = false,
  ) {
    this.state = { ...DEFAULT_SETTINGS, loaded: false, systemDark };
  }

  readonly getSnapshot = (): SettingsState => this.state;

  readonly subscribe = this.listeners.subscribe;

  /** Reads the document once; later calls return the same promise. Never rejects. */
  load(): Promise<void> {
    this.loading ??= this.readDocument();
    return this.loading;
  }

  /** Resolves when every queued document update has been written or dropped. */
  whenSaved(): Promise<void> {
    return this.queue.idle();
  }

  setSystemDark(dark: boolean): void {
    if (dark !== this.state.systemDark) this.replace({ systemDark: dark });
  }

  readonly setMode = (mode: ThemeMode) => this.write({ mode });
  readonly setSchemeId = (schemeId: string) => this.write({ schemeId, customBgDark: null, customBgLight: null, customAccent: null });
  readonly setCustomBg = (color: string | null) =>
    this.write(deriveSettings(this.state).isDark ? { customBgDark: color } : { customBgLight: color });
  readonly setCustomAccent = (customAccent: string | null) => this.write({ customAccent });
  readonly setShowCommandBar = (showCommandBar: boolean) => this.write({ showCommandBar });
  readonly setTerminalNotifications = (terminalNotifications: boolean) => this.write({ terminalNotifications });
  readonly setRestoreTerminals = (restoreTerminals: boolean) => this.write({ restoreTerminals });
  readonly setRestoreOutput = (restoreOutput: boolean) => this.write({ restoreOutput });
  readonly setLlmProvider = (llmProvider: LlmProvider) => this.write({ llmProvider, llmModel: '' });
  readonly setLlmApiKey = (provider: string, key: string) => {
    this.change({ llmApiKeys: { ...this.state.llmApiKeys, [provider]: key } });
    // Only this provider's entry is written, so keys changed elsewhere in the file survive.
    void this.queue.update((doc) => setAt(doc, [...DOCUMENT_PATHS.llmApiKeys, provider], key));
  };
  readonly setLlmModel = (llmModel: string) => this.write({ llmModel });
  readonly setLlmTemperature = (llmTemperature: number | null) => this.write({ llmTemperature });
  readonly setOllamaUrl = (ollamaUrl: string) => this.write({ ollamaUrl });
  readonly setAppLang = (appLang: string) => this.write({ appLang });
  readonly setWhisperLang = (whisperLang: string) => this.write({ whisperLang });
  readonly setWhisperProvider = (whisperProvider: WhisperProvider) => this.write({ whisperProvider });
  readonly setWhisperApiKey = (whisperApiKey: string) => this.write({ whisperApiKey });
  readonly setWhisperModel = (whisperModel: WhisperModel) => this.write({ whisperModel });
  readonly setTerminalFontFamily = (terminalFontFamily: string) => this.write({ terminalFontFamily });
  readonly setTerminalFontSize = (terminalFontSize: number) => this.write({ terminalFontSize });
  readonly setCodeAgent = (codeAgent: CodeAgent) => this.write({ codeAgent });
  readonly setCodeAgentModel = (codeAgentModel: string) => this.write({ codeAgentModel });
  readonly setEcosystemMode = (ecosystemMode: string) => this.write({ ecosystemMode });
  readonly setOpenInLumivard = (openInLumivard: boolean) => this.write({ openInLumivard });
  readonly setMoltarUrl = (moltarUrl: string) => this.write({ moltarUrl });

  private async readDocument(): Promise<void> {
    let values: SettingsValues = DEFAULT_SETTINGS;
    try {
      const doc = parseSettingsDocument(await loadAppSettings());
      if (doc) values = readSettings(doc);
    } catch {
      // A failed read leaves the defaults.
    }
    const early: Partial<SettingsValues> = {};
    for (const key of this.setEarly) Object.assign(early, { [key]: this.state[key] });
    this.replace({ ...values, ...early, loaded: true });
  }

  /** Changes the values in memory and queues one document update that writes all of them. */
  private write(changes: Partial<SettingsValues>): void {
    this.change(changes);
    const keys = Object.keys(changes) as (keyof SettingsValues)[];
    void this.queue.update((doc: SettingsDocument) => {
      for (const key of keys) setAt(doc, DOCUMENT_PATHS[key], changes[key]);
      if (keys.some((key) => THEME_KEYS.has(key))) removeAt(doc, LEGACY_CUSTOM_BG_PATH);
    });
  }

  private change(changes: Partial<SettingsValues>): void {
    if (!this.state.loaded) for (const key of Object.keys(changes)) this.setEarly.add(key as keyof SettingsValues);
    this.replace(changes);
  }

  private replace(changes: Partial<SettingsState>): void {
    this.state = { ...this.state, ...changes };
    this.listeners.notify();
  }
}
