export { useAppSettings, type AppSettings } from './useAppSettings';
export { SettingsModel, deriveSettings, type DerivedSettings, type SettingsState } from './settingsModel';
export { updateSettingsDocument, type DocumentEdit } from './settingsDocument';
export { ollamaBase, ollamaFetch } from './ollama';
export {
  DEFAULT_MOLTAR_URL,
  DEFAULT_OLLAMA_URL,
  DEFAULT_SETTINGS,
  type CodeAgent,
  type LlmProvider,
  type SettingsValues,
  type ThemeMode,
  type WhisperModel,
  type WhisperProvider,
} from './schema';
export { SCHEMES, schemeById, type ColorScheme, type Palette } from './theme';
