// The Settings view's rules that need no React: the saved signature, the temperature rule, the
// Whisper model list and its download progress, the font test, Ollama's model list and the
// project-root CLAUDE.md reference.
import { ollamaBase, ollamaFetch, type LlmProvider, type SettingsValues, type WhisperModel } from '../shell/settings';

export type SectionId = 'appearance' | 'ai' | 'voice' | 'terminal' | 'integrations' | 'ecosystem' | 'shortcuts';

export const SECTIONS: readonly { id: SectionId; labelKey: string }[] = [
  { id: 'appearance', labelKey: 'settings.appearance' },
  { id: 'ai', labelKey: 'settings.aiAssistant' },
  { id: 'voice', labelKey: 'settings.voice' },
  { id: 'terminal', labelKey: 'settings.terminal' },
  { id: 'integrations', labelKey: 'settings.claudeIntegration' },
  { id: 'ecosystem', labelKey: 'settings.ecosystem' },
  { id: 'shortcuts', labelKey: 'settings.shortcuts' },
];

// ---- Saved indicator -------------------------------------------------------------------------

type SignatureValues = Pick<
  SettingsValues,
  | 'mode'
  | 'schemeId'
  | 'showCommandBar'
  | 'llmProvider'
  | 'llmApiKeys'
  | 'llmModel'
  | 'llmTemperature'
  | 'appLang'
  | 'whisperLang'
  | 'whisperProvider'
  | 'whisperApiKey'
  | 'terminalFontFamily'
  | 'terminalFontSize'
  | 'codeAgent'
  | 'codeAgentModel'
  | 'whisperModel'
  | 'ecosystemMode'
  | 'openInLumivard'
  | 'moltarUrl'
>;

/** The values whose change lights the saved indicator, joined into one text. */
export function settingsSignature(s: SignatureValues): string {
  return [
    s.mode,
    s.schemeId,
    s.showCommandBar,
    s.llmProvider,
    JSON.stringify(s.llmApiKeys),
    s.llmModel,
    s.llmTemperature,
    s.appLang,
    s.whisperLang,
    s.whisperProvider,
    s.whisperApiKey,
    s.terminalFontFamily,
    s.terminalFontSize,
    s.codeAgent,
    s.codeAgentModel,
    s.whisperModel,
    s.ecosystemMode,
    s.openInLumivard,
    s.moltarUrl,
  ]
    .map((value) => String(value))
    .join('|');
}

export const SAVED_INDICATOR_MS = 2000;

/**
 * Turns the indicator on whenever the signature differs from the one seen before and off
 * `SAVED_INDICATOR_MS` after the last change. The first signature only sets the baseline, so
 * opening the view (or the settings arriving from the file) shows nothing.
 */
export class SavedIndicator {
  private previous: string | undefined;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly show: (on: boolean) => void) {}

  observe(signature: string): void {
    if (this.previous === undefined || this.previous === signature) {
      this.previous = signature;
      return;
    }
    this.previous = signature;
    this.show(true);
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.show(false);
    }, SAVED_INDICATOR_MS);
  }

  dispose(): void {
    clearTimeout(this.timer);
  }
}

// ---- Assistant model and temperature ---------------------------------------------------------

/** The model the assistant will use: the typed id, else the chosen one, else the provider's default. */
export function effectiveModel(customText: string, llmModel: string, defaultModel: string): string {
  return customText.trim() || llmModel || defaultModel;
}

const NO_TEMPERATURE_PREFIXES = ['gpt-5', 'o1', 'o3', 'o4'];

/** OpenAI's reasoning models and the GPT-5 family take no temperature, so none can be set. */
export function temperatureAdjustable(provider: LlmProvider, model: string): boolean {
  return !(provider === 'openai' && NO_TEMPERATURE_PREFIXES.some((prefix) => model.startsWith(prefix)));
}

export const KEY_PLACEHOLDERS: Partial<Record<LlmProvider, string>> = {
  openai: 'sk-...',
  claude: 'sk-ant-...',
  google: 'AIza...',
};

export function customModelPlaceholder(provider: LlmProvider): string | null {
  if (provider === 'openai') return 'z.B. ft:gpt-4.1:my-org:custom:id';
  if (provider === 'claude') return 'z.B. claude-sonnet-4-6';
  return null;
}

// ---- Ollama ----------------------------------------------------------------------------------

/** The server's base address: the setting, or the default, without trailing slashes. */
export const ollamaBaseUrl = ollamaBase;

/** The model names of a reply to GET /api/tags; an unexpected shape gives none. */
export function ollamaModelNames(reply: unknown): string[] {
  const models = (reply as { models?: unknown } | null)?.models;
  if (!Array.isArray(models)) return [];
  return models
    .map((entry) => (typeof (entry as { name?: unknown })?.name === 'string' ? (entry as { name: string }).name : ''))
    .filter((name) => name !== '');
}

export async function fetchOllamaModels(setting: string, signal?: AbortSignal): Promise<string[]> {
  const response = await ollamaFetch(setting, '/api/tags', { signal });
  if (!response.ok) throw new Error(`Ollama answered ${response.status}`);
  return ollamaModelNames(await response.json());
}

export function ollamaConnectedLine(count: number): string {
  return `✓ Connected (${count} ${count === 1 ? 'model' : 'models'})`;
}

// ---- Whisper models --------------------------------------------------------------------------

export interface WhisperModelEntry {
  name: string;
  downloaded: boolean;
  /** A download of this model runs in the app (perhaps started by another window). */
  downloading: boolean;
  file_size: number;
  size_mb: number;
}

/** The host's model list; text that is not a list of entries counts as an empty list. */
export function parseWhisperModels(text: string): WhisperModelEntry[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null)
    .filter((entry) => typeof entry.name === 'string' && entry.name !== '')
    .map((entry) => ({
      name: entry.name as string,
      downloaded: entry.downloaded === true,
      downloading: entry.downloading === true,
      file_size: typeof entry.file_size === 'number' ? entry.file_size : 0,
      size_mb: typeof entry.size_mb === 'number' ? entry.size_mb : 0,
    }));
}

export function formatModelSize(sizeMb: number): string {
  return sizeMb >= 1000 ? `${(sizeMb / 1000).toFixed(1)} GB` : `${sizeMb} MB`;
}

export const MODEL_DESCRIPTION_KEYS: Record<string, string> = {
  small: 'settings.whisperSmallDesc',
  medium: 'settings.whisperMediumDesc',
  'large-v3': 'settings.whisperLargeDesc',
};

export function expectedDownloadBytes(models: readonly WhisperModelEntry[], name: string): number {
  const entry = models.find((model) => model.name === name);
  return (entry ? entry.size_mb : 500) * 1_000_000;
}

/** Percent of a running download; it stays below 100 until the host says the download is done. */
export function downloadProgress(fileSize: number, expectedBytes: number): number | null {
  if (!(fileSize > 0) || !(expectedBytes > 0)) return null;
  return Math.min(99, Math.round((fileSize / expectedBytes) * 100));
}

/**
 * The model to select after `deleted` was removed: unchanged unless it was the selected one, then
 * the first other downloaded model of the list as it was before the deletion, else "small".
 */
export function modelAfterDelete(before: readonly WhisperModelEntry[], deleted: string, selected: string): string {
  if (deleted !== selected) return selected;
  return before.find((model) => model.name !== deleted && model.downloaded)?.name ?? 'small';
}

export interface DownloadDeps {
  listModels(): Promise<WhisperModelEntry[]>;
  download(name: string): Promise<unknown>;
  selectModel(name: WhisperModel): void;
  onList(models: WhisperModelEntry[]): void;
  onProgress(percent: number): void;
}

export const DOWNLOAD_POLL_MS = 500;

/** The host's answer when the model is already being downloaded, by this window or another. */
export const ALREADY_DOWNLOADING = 'already downloading';

/**
 * Downloads model `name`, reporting progress from the growing partial file every 500 ms; on
 * success the model becomes the selected one. When the host answers that the model is already
 * being downloaded (another window started it), the running download is followed instead. The
 * caller shows the download from start to the returned promise's end.
 */
export async function runDownload(name: string, expectedBytes: number, deps: DownloadDeps): Promise<void> {
  let finished = false;
  const poll = setInterval(() => {
    deps
      .listModels()
      .then((models) => {
        const entry = models.find((model) => model.name === name);
        const percent = entry ? downloadProgress(entry.file_size, expectedBytes) : null;
        if (percent !== null && !finished) deps.onProgress(percent);
      })
      .catch(() => {});
  }, DOWNLOAD_POLL_MS);
  let refused = false;
  try {
    await deps.download(name);
    finished = true;
    clearInterval(poll);
    deps.onList(await deps.listModels().catch(() => []));
    deps.selectModel(name as WhisperModel);
  } catch (error) {
    if (String(error) === ALREADY_DOWNLOADING) refused = true;
    else console.error('Download failed:', error);
  } finally {
    finished = true;
    clearInterval(poll);
  }
  if (refused) await followDownload(name, expectedBytes, deps);
}

/**
 * Follows a download of `name` that runs without this window's call (started by another window):
 * its progress from the model list every 500 ms, until the list no longer shows it running (or
 * cannot be read); then hands on the last list.
 */
export async function followDownload(
  name: string,
  expectedBytes: number,
  deps: Pick<DownloadDeps, 'listModels' | 'onList' | 'onProgress'>,
): Promise<void> {
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, DOWNLOAD_POLL_MS));
    let models: WhisperModelEntry[];
    try {
      models = await deps.listModels();
    } catch {
      return;
    }
    const entry = models.find((model) => model.name === name);
    if (!entry?.downloading) {
      deps.onList(models);
      return;
    }
    const percent = downloadProgress(entry.file_size, expectedBytes);
    if (percent !== null) deps.onProgress(percent);
  }
}

// ---- Fonts -----------------------------------------------------------------------------------

export interface TerminalFont {
  value: string;
  label: string;
  /** The family tested for installation; none for the generic family, which always exists. */
  tested: string | null;
  note?: string;
}

export const TERMINAL_FONTS: readonly TerminalFont[] = [
  { value: '"MesloLGS NF", Menlo, monospace', label: 'MesloLGS NF', tested: 'MesloLGS NF', note: 'Nerd Font' },
  { value: '"JetBrains Mono", monospace', label: 'JetBrains Mono', tested: 'JetBrains Mono' },
  { value: '"Fira Code", monospace', label: 'Fira Code', tested: 'Fira Code' },
  { value: '"SF Mono", monospace', label: 'SF Mono', tested: 'SF Mono' },
  { value: '"Cascadia Code", monospace', label: 'Cascadia Code', tested: 'Cascadia Code' },
  { value: 'Menlo, monospace', label: 'Menlo', tested: 'Menlo' },
  { value: 'Monaco, monospace', label: 'Monaco', tested: 'Monaco' },
  { value: '"Courier New", monospace', label: 'Courier New', tested: 'Courier New' },
  { value: 'monospace', label: 'System Monospace', tested: null },
];

export const FONT_SAMPLE = 'ABCabc 0123 →│╭';

/** The part of a drawing context the font test needs. */
export interface MeasuringContext {
  font: string;
  measureText(text: string): { width: number };
}

const FONT_PROBE = 'mmmmllii11||WwQq@@##';

/** A font is installed when text drawn with it falls back to serif at a different width. */
export function fontInstalled(family: string, context: MeasuringContext | null): boolean {
  if (!context) return false;
  context.font = '72px serif';
  const fallback = context.measureText(FONT_PROBE).width;
  context.font = `72px "${family}", serif`;
  return context.measureText(FONT_PROBE).width !== fallback;
}

/** The fonts in display order: installed ones (and the generic family) first, each group in table order. */
export function orderFonts(context: MeasuringContext | null): { font: TerminalFont; installed: boolean }[] {
  const rows = TERMINAL_FONTS.map((font) => ({
    font,
    installed: font.tested === null || fontInstalled(font.tested, context),
  }));
  return [...rows.filter((row) => row.installed), ...rows.filter((row) => !row.installed)];
}

// ---- Project-root CLAUDE.md ------------------------------------------------------------------

const REFERENCE_HEAD =
  '# Project Context\n\nProject data is stored in `.brindlewick/project.json`.\nRead this file for phases, tasks, documents, and settings.\n\n';

export function projectReference(projectName: string): string {
  return `${REFERENCE_HEAD}Project: ${projectName || 'Unknown'}\n`;
}

/**
 * The text to write as the project's CLAUDE.md, given what the file holds now (null when it does
 * not exist), or null when nothing needs writing. The user's own instructions in an existing file
 * stay: the reference is appended once, and a file that already mentions the data file is kept.
 */
export function claudeMdContent(existing: string | null, projectName: string): string | null {
  const reference = projectReference(projectName);
  if (existing === null || existing.trim() === '') return reference;
  if (existing.includes('.brindlewick/project.json')) return null;
  const separator = existing.endsWith('\n\n') ? '' : existing.endsWith('\n') ? '\n' : '\n\n';
  return existing + separator + reference;
}

// ---- Other tables ----------------------------------------------------------------------------

export const SPEECH_LANGUAGES: readonly { value: string; label: string }[] = [
  { value: 'en', label: 'English' },
  { value: 'de', label: 'Deutsch' },
  { value: 'fr', label: 'Français' },
  { value: 'es', label: 'Español' },
  { value: 'it', label: 'Italiano' },
  { value: 'pt', label: 'Português' },
  { value: 'nl', label: 'Nederlands' },
  { value: 'ja', label: '日本語' },
  { value: 'zh', label: '中文' },
  { value: 'ko', label: '한국어' },
  { value: 'ru', label: 'Русский' },
];

export const INSTALL_GUIDES: Record<string, string> = {
  claude: 'https://docs.anthropic.com/en/docs/claude-code/setup',
  aider: 'https://aider.chat/docs/install.html',
};
