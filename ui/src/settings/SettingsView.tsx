import { useEffect, useMemo, useRef, useState } from 'react';
import { Bot, Check, Keyboard, Mic, Network, Palette as PaletteIcon, Plug, SquareTerminal, type LucideIcon } from 'lucide-react';
import { checkAppInstalled, getAppVersion } from '../lib/commands';
import { useTranslate, type TranslationKey } from '../shell/i18n';
import { DEFAULT_MOLTAR_URL, type AppSettings } from '../shell/settings';
import { AiSection, type ModelCatalogue } from './AiSection';
import { AppearanceSection } from './AppearanceSection';
import { IntegrationsSection } from './IntegrationsSection';
import { SavedIndicator, SECTIONS, settingsSignature, type SectionId } from './settingsLogic';
import { CheckOption, SettingGroup } from './SettingGroup';
import { shortcutTable } from '../shell/keys';
import { TerminalSection } from './TerminalSection';
import { VoiceSection } from './VoiceSection';
import './settingsView.css';

export type { ModelCatalogue };

export interface SettingsViewProps {
  settings: AppSettings;
  /** The language-model providers and their models, for the assistant section. */
  catalogue: ModelCatalogue;
  projectPath?: string | null;
  projectName?: string | null;
  onStartAgent(): void;
}

const ICONS: Record<SectionId, LucideIcon> = {
  appearance: PaletteIcon,
  ai: Bot,
  voice: Mic,
  terminal: SquareTerminal,
  integrations: Plug,
  ecosystem: Network,
  shortcuts: Keyboard,
};

// The section last shown lives as long as the page, that is the window.
let lastSection: SectionId = 'appearance';

/** The Settings view: every setting of the window's settings model, grouped in seven sections. */
export function SettingsView({ settings, catalogue, projectPath, projectName, onStartAgent }: SettingsViewProps) {
  const t = useTranslate();
  const [section, setSectionState] = useState<SectionId>(lastSection);
  const setSection = (id: SectionId) => {
    lastSection = id;
    setSectionState(id);
  };

  const [saved, setSaved] = useState(false);
  const indicator = useRef<SavedIndicator | null>(null);
  useEffect(() => {
    const current = new SavedIndicator(setSaved);
    indicator.current = current;
    return () => current.dispose();
  }, []);
  const signature = settingsSignature(settings);
  // Until the file is read the values are defaults; their replacement is no change of the user's.
  useEffect(() => {
    if (settings.loaded) indicator.current?.observe(signature);
  }, [signature, settings.loaded]);

  return (
    <div className="settings-view" data-testid="settings-view">
      <header className="settings-header">
        <h2>{t('settings.title')}</h2>
        {saved && (
          <span className="settings-saved" data-testid="settings-saved">
            <Check size={14} /> {t('settings.saved')}
          </span>
        )}
        <AppVersion />
      </header>
      <div className="settings-body">
        <nav className="settings-nav">
          {SECTIONS.map(({ id, labelKey }) => {
            const Icon = ICONS[id];
            return (
              <button
                key={id}
                type="button"
                className={`settings-nav-item${section === id ? ' active' : ''}`}
                data-section={id}
                onClick={() => setSection(id)}
              >
                <Icon size={16} />
                <span>{t(labelKey as TranslationKey)}</span>
              </button>
            );
          })}
        </nav>
        <div className="settings-content" data-testid={`settings-section-${section}`}>
          {section === 'appearance' && <AppearanceSection settings={settings} />}
          {section === 'ai' && <AiSection settings={settings} catalogue={catalogue} />}
          {section === 'voice' && <VoiceSection settings={settings} />}
          {section === 'terminal' && <TerminalSection settings={settings} />}
          {section === 'integrations' && (
            <IntegrationsSection
              settings={settings}
              projectPath={projectPath ?? null}
              projectName={projectName ?? null}
              onStartAgent={onStartAgent}
            />
          )}
          {section === 'ecosystem' && <EcosystemSection settings={settings} />}
          {section === 'shortcuts' && <ShortcutsSection />}
        </div>
      </div>
    </div>
  );
}

/** The version the host was built as; nothing while it is unknown. */
function AppVersion() {
  const t = useTranslate();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    try {
      getAppVersion()
        .then((value) => live && setVersion(value))
        .catch(() => {});
    } catch {
      // no host: no version to show
    }
    return () => {
      live = false;
    };
  }, []);
  if (!version) return null;
  return (
    <span className="settings-version" data-testid="settings-version">
      {t('settings.version', { version })}
    </span>
  );
}

function EcosystemSection({ settings }: { settings: AppSettings }) {
  const t = useTranslate();
  const [viewerInstalled, setViewerInstalled] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    try {
      checkAppInstalled('Lumivard')
        .then((installed) => live && setViewerInstalled(installed))
        .catch(() => {});
    } catch {
      // no host: the status stays unknown
    }
    return () => {
      live = false;
    };
  }, []);
  const connected = settings.ecosystemMode === 'ecosystem';
  return (
    <>
      <h3 className="settings-section-title">{t('settings.ecosystem')}</h3>
      <p className="settings-description">{t('settings.ecosystemDesc')}</p>
      <SettingGroup title={t('settings.ecosystemMode')}>
        <div className="settings-choices">
          {(
            [
              ['local', 'settings.ecosystemLocal'],
              ['ecosystem', 'settings.ecosystemConnected'],
            ] as const
          ).map(([mode, key]) => (
            <button
              key={mode}
              type="button"
              className={`settings-choice${settings.ecosystemMode === mode ? ' active' : ''}`}
              data-value={mode}
              onClick={() => settings.setEcosystemMode(mode)}
            >
              {t(key)}
            </button>
          ))}
        </div>
        <p className="settings-hint">{t(connected ? 'settings.ecosystemConnectedDesc' : 'settings.ecosystemLocalDesc')}</p>
      </SettingGroup>
      <SettingGroup title="Lumivard">
        <CheckOption checked={settings.openInLumivard} onChange={settings.setOpenInLumivard} label={t('settings.openInLumivard')} />
        {viewerInstalled === false && <p className="settings-hint">{t('settings.lumivardMissing')}</p>}
      </SettingGroup>
      {connected && (
        <SettingGroup title={t('settings.moltarUrl')}>
          <input
            className="settings-input"
            value={settings.moltarUrl || DEFAULT_MOLTAR_URL}
            placeholder={DEFAULT_MOLTAR_URL}
            onChange={(event) => settings.setMoltarUrl(event.target.value)}
          />
        </SettingGroup>
      )}
    </>
  );
}

function ShortcutsSection() {
  const t = useTranslate();
  const rows = useMemo(() => shortcutTable(), []);
  return (
    <table className="settings-shortcuts" data-testid="settings-shortcuts">
      <tbody>
        {rows.map((row) => (
          <tr key={row.labelKey}>
            <td>
              <kbd>{row.keys}</kbd>
            </td>
            <td>{t(row.labelKey as TranslationKey)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
