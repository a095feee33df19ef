import { useEffect, useState } from 'react';
import { checkToolInstalled, readFileBytes, writeTextFile } from '../lib/commands';
import { openUrl } from '../lib/opener';
import { useTranslate } from '../shell/i18n';
import type { AppSettings } from '../shell/settings';
import { SettingGroup } from './SettingGroup';
import { claudeMdContent, fetchOllamaModels, INSTALL_GUIDES } from './settingsLogic';

const TOOLS = ['claude', 'aider'] as const;
const WRITTEN_MARK_MS = 2000;

// An existing file is read first so that the user's own instructions in it are kept.
async function readExisting(path: string): Promise<string | null> {
  try {
    return new TextDecoder().decode(new Uint8Array(await readFileBytes(path)));
  } catch (error) {
    // Only a missing file means "nothing there"; any other failure must not lead to a replacement.
    if (String(error).includes('(os error 2)')) return null;
    throw error;
  }
}

/** Writes the project reference into the project's CLAUDE.md; false when it was already there. */
export async function writeProjectReference(projectPath: string, projectName: string): Promise<boolean> {
  const path = `${projectPath.replace(/\/+$/, '')}/CLAUDE.md`;
  const content = claudeMdContent(await readExisting(path), projectName);
  if (content === null) return false;
  await writeTextFile(path, content);
  return true;
}

export function IntegrationsSection({
  settings,
  projectPath,
  projectName,
  onStartAgent,
}: {
  settings: AppSettings;
  projectPath: string | null;
  projectName: string | null;
  onStartAgent(): void;
}) {
  const t = useTranslate();
  const [tools, setTools] = useState<Record<string, boolean>>({});
  const [ollamaModels, setOllamaModels] = useState<string[]>([]);
  const [written, setWritten] = useState(false);

  useEffect(() => {
    let live = true;
    for (const tool of TOOLS) {
      try {
        checkToolInstalled(tool)
          .then((installed) => live && setTools((current) => ({ ...current, [tool]: installed })))
          .catch(() => {});
      } catch {
        // no host: the status stays as it was
      }
    }
    const abort = new AbortController();
    fetchOllamaModels(settings.ollamaUrl, abort.signal).then(
      (names) => setOllamaModels(names),
      () => !abort.signal.aborted && setOllamaModels([]),
    );
    return () => {
      live = false;
      abort.abort();
    };
  }, [settings.ollamaUrl]);

  useEffect(() => {
    if (!written) return;
    const timer = setTimeout(() => setWritten(false), WRITTEN_MARK_MS);
    return () => clearTimeout(timer);
  }, [written]);

  const writeContext = async () => {
    if (!projectPath) return;
    try {
      await writeProjectReference(projectPath, projectName ?? '');
      setWritten(true);
    } catch (error) {
      console.error('Failed to write CLAUDE.md:', error);
    }
  };

  return (
    <>
      <h3 className="settings-section-title">{t('settings.claudeIntegration')}</h3>
      <p className="settings-description">{t('settings.claudeIntegrationDesc')}</p>
      <SettingGroup title={t('settings.codeAgent')} description={t('settings.codeAgentDesc')}>
        <h4>{t('settings.codeAgentProvider')}</h4>
        <div className="settings-choices">
          {(
            [
              ['claude-code', 'Claude Code'],
              ['aider', 'Aider'],
            ] as const
          ).map(([agent, label]) => (
            <button
              key={agent}
              type="button"
              className={`settings-choice${settings.codeAgent === agent ? ' active' : ''}`}
              data-value={agent}
              onClick={() => settings.setCodeAgent(agent)}
            >
              {label}
            </button>
          ))}
        </div>
        <h4>{t('settings.codeAgentStatus')}</h4>
        <ul className="settings-tools" data-testid="settings-tools">
          {TOOLS.map((tool) =>
            tool in tools ? (
              <li key={tool} className={tools[tool] ? 'ok' : 'bad'} data-tool={tool}>
                {tools[tool] ? '✓' : '✗'} {tool} {t(tools[tool] ? 'settings.codeAgentInstalled' : 'settings.codeAgentNotInstalled')}
                {!tools[tool] && (
                  <>
                    {' '}
                    <a
                      href={INSTALL_GUIDES[tool]}
                      onClick={(event) => {
                        event.preventDefault();
                        openUrl(INSTALL_GUIDES[tool]).catch((error) => console.error('[Settings] cannot open the guide:', error));
                      }}
                    >
                      {t('settings.codeAgentInstall')}
                    </a>
                  </>
                )}
              </li>
            ) : null,
          )}
        </ul>
        <h4>{t('settings.codeAgentModel')}</h4>
        <select
          className="settings-input"
          data-testid="settings-agent-model"
          value={settings.codeAgentModel}
          onChange={(event) => settings.setCodeAgentModel(event.target.value)}
        >
          <option value="">{t('settings.codeAgentNone')}</option>
          {settings.codeAgentModel && !ollamaModels.includes(settings.codeAgentModel) && (
            <option value={settings.codeAgentModel}>{settings.codeAgentModel}</option>
          )}
          {ollamaModels.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
        <p className="settings-hint">{t('settings.codeAgentOllamaHint')}</p>
        <button type="button" className="button primary" onClick={onStartAgent}>
          {t('settings.codeAgentStart')}
        </button>
      </SettingGroup>
      {projectPath && (
        <SettingGroup title={t('settings.writeContext')} description={t('settings.writeContextDesc')}>
          <button type="button" className="button" data-testid="settings-write-context" onClick={() => void writeContext()}>
            {written ? `✓ ${t('common.save')}` : t('settings.writeContext')}
          </button>
        </SettingGroup>
      )}
    </>
  );
}
