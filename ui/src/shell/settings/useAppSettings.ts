import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { setCurrentLanguage } from '../i18n/language';
import { deriveSettings, SettingsModel, type DerivedSettings, type SettingsState } from './settingsModel';
import { systemPrefersDark, watchSystemDark } from './systemTheme';
import { applyTheme, SCHEMES, type ColorScheme } from './theme';

type Setters = Pick<
  SettingsModel,
  | 'setMode'
  | 'setSchemeId'
  | 'setCustomBg'
  | 'setCustomAccent'
  | 'setShowCommandBar'
  | 'setTerminalNotifications'
  | 'setRestoreTerminals'
  | 'setRestoreOutput'
  | 'setLlmProvider'
  | 'setLlmApiKey'
  | 'setLlmModel'
  | 'setLlmTemperature'
  | 'setOllamaUrl'
  | 'setAppLang'
  | 'setWhisperLang'
  | 'setWhisperProvider'
  | 'setWhisperApiKey'
  | 'setWhisperModel'
  | 'setTerminalFontFamily'
  | 'setTerminalFontSize'
  | 'setCodeAgent'
  | 'setCodeAgentModel'
  | 'setEcosystemMode'
  | 'setOpenInLumivard'
  | 'setMoltarUrl'
>;

/** Every setting with its setter, the derived theme values and the scheme table. */
export type AppSettings = SettingsState & DerivedSettings & Setters & { schemes: readonly ColorScheme[] };

/**
 * The settings model of this window. The App root creates it once and hands it to the views; it
 * loads the settings, applies the theme and sets the interface language from `appLang`.
 */
export function useAppSettings(): AppSettings {
  const [model] = useState(() => new SettingsModel(undefined, systemPrefersDark()));
  const state = useSyncExternalStore(model.subscribe, model.getSnapshot, model.getSnapshot);
  const derived = useMemo(() => deriveSettings(state), [state]);

  useEffect(() => {
    void model.load();
    model.setSystemDark(systemPrefersDark());
    return watchSystemDark((dark) => model.setSystemDark(dark));
  }, [model]);

  const { loaded, customAccent } = state;
  const { scheme, isDark, customBg } = derived;
  useEffect(() => {
    // Until the settings are read, the style sheet's own colours show.
    if (loaded) applyTheme(document.documentElement, { scheme, isDark, customBg, customAccent });
  }, [loaded, scheme, isDark, customBg, customAccent]);

  useEffect(() => setCurrentLanguage(state.appLang), [state.appLang]);

  return useMemo(
    () => ({
      ...state,
      ...derived,
      schemes: SCHEMES,
      setMode: model.setMode,
      setSchemeId: model.setSchemeId,
      setCustomBg: model.setCustomBg,
      setCustomAccent: model.setCustomAccent,
      setShowCommandBar: model.setShowCommandBar,
      setTerminalNotifications: model.setTerminalNotifications,
      setRestoreTerminals: model.setRestoreTerminals,
      setRestoreOutput: model.setRestoreOutput,
      setLlmProvider: model.setLlmProvider,
      setLlmApiKey: model.setLlmApiKey,
      setLlmModel: model.setLlmModel,
      setLlmTemperature: model.setLlmTemperature,
      setOllamaUrl: model.setOllamaUrl,
      setAppLang: model.setAppLang,
      setWhisperLang: model.setWhisperLang,
      setWhisperProvider: model.setWhisperProvider,
      setWhisperApiKey: model.setWhisperApiKey,
      setWhisperModel: model.setWhisperModel,
      setTerminalFontFamily: model.setTerminalFontFamily,
      setTerminalFontSize: model.setTerminalFontSize,
      setCodeAgent: model.setCodeAgent,
      setCodeAgentModel: model.setCodeAgentModel,
      setEcosystemMode: model.setEcosystemMode,
      setOpenInLumivard: model.setOpenInLumivard,
      setMoltarUrl: model.setMoltarUrl,
    }),
    [state, derived, model],
  );
}
