import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { Download, Loader2, Trash2 } from 'lucide-react';
import { deleteWhisperModel, downloadWhisperModel, listWhisperModels } from '../lib/commands';
import { listen } from '../lib/events';
import { useTranslate, type TranslationKey } from '../shell/i18n';
import type { AppSettings, WhisperModel } from '../shell/settings';
import { SettingGroup } from './SettingGroup';
import {
  expectedDownloadBytes,
  followDownload,
  formatModelSize,
  MODEL_DESCRIPTION_KEYS,
  modelAfterDelete,
  parseWhisperModels,
  runDownload,
  SPEECH_LANGUAGES,
  type WhisperModelEntry,
} from './settingsLogic';

async function fetchModels(): Promise<WhisperModelEntry[]> {
  return parseWhisperModels(await listWhisperModels());
}

interface DownloadState {
  name: string | null;
  progress: number;
}

// The running download belongs to the window, not to the section: leaving the view and coming
// back shows it again and still allows only one download at a time. A download another window
// started is shown here too (the host lists it as downloading and says when one begins or ends).
let download: DownloadState = { name: null, progress: 0 };
const downloadListeners = new Set<() => void>();
function setDownload(next: DownloadState) {
  download = next;
  for (const listener of downloadListeners) listener();
}
const subscribeDownload = (listener: () => void) => {
  downloadListeners.add(listener);
  return () => downloadListeners.delete(listener);
};
const downloadSnapshot = () => download;

export function VoiceSection({ settings }: { settings: AppSettings }) {
  const t = useTranslate();
  const [models, setModels] = useState<WhisperModelEntry[]>([]);
  const running = useSyncExternalStore(subscribeDownload, downloadSnapshot, downloadSnapshot);

  const follow = useCallback((name: string, list: WhisperModelEntry[]) => {
    if (download.name) return;
    setDownload({ name, progress: 0 });
    void followDownload(name, expectedDownloadBytes(list, name), {
      listModels: fetchModels,
      onList: setModels,
      onProgress: (progress) => setDownload({ name, progress }),
    }).finally(() => setDownload({ name: null, progress: 0 }));
  }, []);

  const refresh = useCallback(async () => {
    try {
      const list = await fetchModels();
      setModels(list);
      const running = list.find((model) => model.downloading);
      if (running) follow(running.name, list);
      return list;
    } catch (error) {
      console.error('[Settings] cannot list the Whisper models:', error);
      return null;
    }
  }, [follow]);

  useEffect(() => {
    void refresh();
    return listen('whisper-model-download', () => void refresh());
  }, [refresh]);

  const startDownload = (name: string) => {
    if (download.name) return;
    setDownload({ name, progress: 0 });
    void runDownload(name, expectedDownloadBytes(models, name), {
      listModels: fetchModels,
      download: downloadWhisperModel,
      selectModel: settings.setWhisperModel,
      onList: setModels,
      onProgress: (progress) => setDownload({ name, progress }),
    }).finally(() => setDownload({ name: null, progress: 0 }));
  };

  const deleteModel = async (name: string) => {
    const before = models;
    try {
      await deleteWhisperModel(name);
    } catch (error) {
      console.error('Delete failed:', error);
      return;
    }
    await refresh();
    const next = modelAfterDelete(before, name, settings.whisperModel);
    if (next !== settings.whisperModel) settings.setWhisperModel(next as WhisperModel);
  };

  const openaiKey = settings.llmApiKeys.openai ?? '';
  const interfaceLanguage = settings.appLang === 'de' ? 'Deutsch' : 'English';

  return (
    <>
      <SettingGroup title={t('settings.whisperProvider')}>
        <div className="settings-cards">
          {(
            [
              ['local', t('settings.localWhisper'), t('settings.offline')],
              ['openai', 'OpenAI API', t('settings.cloudBased')],
            ] as const
          ).map(([value, label, status]) => (
            <button
              key={value}
              type="button"
              className={`settings-card${settings.whisperProvider === value ? ' active' : ''}`}
              data-value={value}
              onClick={() => settings.setWhisperProvider(value)}
            >
              <strong>{label}</strong>
              <span className="settings-card-status">{status}</span>
            </button>
          ))}
        </div>
      </SettingGroup>

      {settings.whisperProvider === 'openai' && (
        <SettingGroup title={t('settings.apiKey')}>
          <input
            className="settings-input"
            type="password"
            autoComplete="off"
            data-testid="settings-whisper-key"
            value={settings.whisperApiKey || openaiKey}
            placeholder={t('settings.whisperKeyPlaceholder')}
            onChange={(event) => settings.setWhisperApiKey(event.target.value)}
          />
        </SettingGroup>
      )}

      {settings.whisperProvider === 'local' && (
        <SettingGroup title={t('settings.whisperModel')} hint={t('settings.whisperModelHint')}>
          <div className="settings-whisper-models" data-testid="settings-whisper-models">
            {models.map((model) => {
              const active = model.downloaded && model.name === settings.whisperModel;
              const descriptionKey = MODEL_DESCRIPTION_KEYS[model.name];
              return (
                <div
                  key={model.name}
                  className={`settings-whisper-row${active ? ' active' : ''}${model.downloaded ? ' downloaded' : ''}`}
                  data-model={model.name}
                  onClick={() => model.downloaded && settings.setWhisperModel(model.name as WhisperModel)}
                >
                  <div className="settings-whisper-text">
                    <div className="settings-whisper-name">
                      {model.name}
                      {active && <span className="settings-active-mark"> ● {t('settings.active')}</span>}
                    </div>
                    <div className="settings-hint">
                      {formatModelSize(model.size_mb)}
                      {descriptionKey && ` — ${t(descriptionKey as TranslationKey)}`}
                    </div>
                  </div>
                  <div className="settings-whisper-action">
                    {running.name === model.name ? (
                      <span className="settings-progress" data-testid="settings-download-progress">
                        <Loader2 size={14} className="settings-spin" /> {running.progress}%
                      </span>
                    ) : model.downloaded ? (
                      <button
                        type="button"
                        className="settings-icon-button danger"
                        title={t('settings.deleteModel')}
                        onClick={(event) => {
                          event.stopPropagation();
                          void deleteModel(model.name);
                        }}
                      >
                        <Trash2 size={14} />
                      </button>
                    ) : (
                      <button
                        type="button"
                        className="settings-icon-button"
                        title={t('settings.downloadModel')}
                        disabled={running.name !== null}
                        onClick={(event) => {
                          event.stopPropagation();
                          startDownload(model.name);
                        }}
                      >
                        <Download size={14} />
                      </button>
                    )}
                  </div>
                </div>
              );
            })}
          </div>
        </SettingGroup>
      )}

      <SettingGroup title={t('settings.language')}>
        <select
          className="settings-input"
          data-testid="settings-whisper-lang"
          value={settings.whisperLang}
          onChange={(event) => settings.setWhisperLang(event.target.value)}
        >
          <option value="auto">
            {t('settings.auto')} ({interfaceLanguage})
          </option>
          {SPEECH_LANGUAGES.map(({ value, label }) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </SettingGroup>
    </>
  );
}
