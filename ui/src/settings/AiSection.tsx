import { useEffect, useState } from 'react';
import { useTranslate } from '../shell/i18n';
import { DEFAULT_OLLAMA_URL, type AppSettings, type LlmProvider } from '../shell/settings';
import {
  customModelPlaceholder,
  effectiveModel,
  fetchOllamaModels,
  KEY_PLACEHOLDERS,
  ollamaConnectedLine,
  temperatureAdjustable,
} from './settingsLogic';
import { SettingGroup } from './SettingGroup';

export interface ModelCatalogue {
  providers: readonly { id: LlmProvider; label: string; needsApiKey: boolean }[];
  models: Readonly<Record<LlmProvider, readonly { id: string; label: string }[]>>;
  /** The model the assistant's requests use while the settings name none. */
  defaults: Readonly<Record<LlmProvider, string>>;
}

type OllamaState = { kind: 'unknown' } | { kind: 'connected'; names: string[] } | { kind: 'down' };

export function AiSection({ settings, catalogue }: { settings: AppSettings; catalogue: ModelCatalogue }) {
  const t = useTranslate();
  const provider = settings.llmProvider;
  const [customText, setCustomText] = useState('');
  const [manualTemperature, setManualTemperature] = useState(settings.llmTemperature !== null);
  const [ollama, setOllama] = useState<OllamaState>({ kind: 'unknown' });

  useEffect(() => {
    if (provider !== 'ollama') return;
    const abort = new AbortController();
    fetchOllamaModels(settings.ollamaUrl, abort.signal).then(
      (names) => setOllama({ kind: 'connected', names }),
      () => !abort.signal.aborted && setOllama({ kind: 'down' }),
    );
    return () => abort.abort();
  }, [provider, settings.ollamaUrl]);

  const serverModels =
    provider === 'ollama' && ollama.kind === 'connected' && ollama.names.length > 0
      ? ollama.names.map((name) => ({ id: name, label: name }))
      : null;
  const models = serverModels ?? catalogue.models[provider] ?? [];
  const defaultModel = catalogue.defaults[provider] ?? '';
  const defaultLabel = [...models, ...(catalogue.models[provider] ?? [])].find((entry) => entry.id === defaultModel)?.label ?? defaultModel;
  const typing = customText.trim() !== '';
  const model = effectiveModel(customText, settings.llmModel, defaultModel);
  const configured = (id: LlmProvider, needsKey: boolean) => !needsKey || !!settings.llmApiKeys[id];
  const providerInfo = catalogue.providers.find((each) => each.id === provider);
  const temperature = settings.llmTemperature ?? 0.7;

  const chooseModel = (id: string) => {
    setCustomText('');
    settings.setLlmModel(id);
  };

  return (
    <>
      <SettingGroup title={t('settings.provider')}>
        <div className="settings-cards">
          {catalogue.providers.map(({ id, label, needsApiKey }) => {
            // Ollama needs no key: its card says whether the server answers, once that is known.
            const down = id === 'ollama' && ollama.kind === 'down';
            const ok = configured(id, needsApiKey) && !down;
            return (
              <button
                key={id}
                type="button"
                className={`settings-card${provider === id ? ' active' : ''}${ok ? ' configured' : ' not-configured'}`}
                data-value={id}
                onClick={() => settings.setLlmProvider(id)}
              >
                <strong>{label}</strong>
                <span className="settings-card-status">
                  {t(down ? 'settings.ollamaNotRunning' : ok ? 'settings.connected' : 'settings.notConfigured')}
                </span>
              </button>
            );
          })}
        </div>
      </SettingGroup>

      {provider === 'ollama' && (
        <SettingGroup title={t('settings.ollamaUrl')}>
          <input
            className="settings-input"
            data-testid="settings-ollama-url"
            value={settings.ollamaUrl || DEFAULT_OLLAMA_URL}
            placeholder={DEFAULT_OLLAMA_URL}
            onChange={(event) => settings.setOllamaUrl(event.target.value)}
          />
          {ollama.kind === 'connected' && (
            <p className="settings-status ok" data-testid="settings-ollama-status">
              {ollamaConnectedLine(ollama.names.length)}
            </p>
          )}
          {ollama.kind === 'down' && (
            <p className="settings-status bad" data-testid="settings-ollama-status">
              {t('settings.ollamaNotRunning')}
            </p>
          )}
        </SettingGroup>
      )}

      {providerInfo?.needsApiKey && (
        <SettingGroup title={t('settings.apiKey')}>
          <input
            className="settings-input"
            type="password"
            autoComplete="off"
            data-testid="settings-api-key"
            value={settings.llmApiKeys[provider] ?? ''}
            placeholder={KEY_PLACEHOLDERS[provider]}
            onChange={(event) => settings.setLlmApiKey(provider, event.target.value)}
          />
        </SettingGroup>
      )}

      <SettingGroup title={t('settings.model')} hint={t('settings.customModelHint')}>
        <div className="settings-models" data-testid="settings-models">
          <button
            type="button"
            className={`settings-model${!settings.llmModel && !typing ? ' active' : ''}`}
            onClick={() => chooseModel('')}
          >
            {t('settings.default')} ({defaultLabel})
          </button>
          {models.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              className={`settings-model${settings.llmModel === id && !typing ? ' active' : ''}`}
              data-value={id}
              onClick={() => chooseModel(id)}
            >
              <span>{label}</span>
              <code>{id}</code>
            </button>
          ))}
        </div>
        <input
          className="settings-input"
          data-testid="settings-custom-model"
          value={customText}
          placeholder={customModelPlaceholder(provider) ?? t('settings.customModelPlaceholder')}
          onChange={(event) => {
            setCustomText(event.target.value);
            settings.setLlmModel(event.target.value.trim());
          }}
        />
      </SettingGroup>

      <SettingGroup title={t('settings.temperature')}>
        {temperatureAdjustable(provider, model) ? (
          <div className="settings-temperature" data-testid="settings-temperature">
            <label className="settings-check">
              <input
                type="checkbox"
                checked={manualTemperature}
                onChange={(event) => {
                  setManualTemperature(event.target.checked);
                  settings.setLlmTemperature(event.target.checked ? temperature : null);
                }}
              />
              {t('settings.manual')}
            </label>
            {manualTemperature && (
              <>
                <input
                  type="range"
                  min={0}
                  max={2}
                  step={0.1}
                  value={temperature}
                  onChange={(event) => settings.setLlmTemperature(Number(event.target.value))}
                />
                <span className="settings-value">{temperature.toFixed(1)}</span>
              </>
            )}
          </div>
        ) : (
          <p className="settings-hint" data-testid="settings-temperature-unsupported">
            {t('settings.tempNotSupported')}
          </p>
        )}
      </SettingGroup>
    </>
  );
}
