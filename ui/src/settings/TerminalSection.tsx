import { useMemo } from 'react';
import { Check } from 'lucide-react';
import { useTranslate } from '../shell/i18n';
import type { AppSettings } from '../shell/settings';
import { CheckOption, SettingGroup } from './SettingGroup';
import { FONT_SAMPLE, orderFonts, type MeasuringContext } from './settingsLogic';

function measuringContext(): MeasuringContext | null {
  try {
    return document.createElement('canvas').getContext('2d');
  } catch {
    return null;
  }
}

export function TerminalSection({ settings }: { settings: AppSettings }) {
  const t = useTranslate();
  // Measured once each time the section is shown.
  const fonts = useMemo(() => orderFonts(measuringContext()), []);
  const size = settings.terminalFontSize || 14;
  return (
    <>
      <SettingGroup title={t('settings.commandBar')}>
        <CheckOption
          testId="settings-command-bar"
          checked={settings.showCommandBar}
          onChange={settings.setShowCommandBar}
          label={t('settings.commandBarDesc')}
        />
      </SettingGroup>
      <SettingGroup title={t('settings.notifications')}>
        <CheckOption
          testId="settings-terminal-notifications"
          checked={settings.terminalNotifications}
          onChange={settings.setTerminalNotifications}
          label={t('settings.notificationsDesc')}
        />
      </SettingGroup>
      <SettingGroup title={t('settings.session')}>
        <CheckOption
          testId="settings-restore-terminals"
          checked={settings.restoreTerminals}
          onChange={settings.setRestoreTerminals}
          label={t('settings.restoreTerminals')}
        />
        <CheckOption
          testId="settings-restore-output"
          checked={settings.restoreOutput}
          onChange={settings.setRestoreOutput}
          label={t('settings.restoreOutput')}
        />
      </SettingGroup>
      <SettingGroup title={t('settings.terminalFont')}>
        <div className="settings-fonts" data-testid="settings-fonts">
          {fonts.map(({ font, installed }) => {
            const active = settings.terminalFontFamily === font.value;
            return (
              <button
                key={font.value}
                type="button"
                className={`settings-font${active ? ' active' : ''}${installed ? '' : ' missing'}`}
                data-font={font.label}
                onClick={() => settings.setTerminalFontFamily(font.value)}
              >
                <span className="settings-font-sample" style={{ fontFamily: font.value }}>
                  {FONT_SAMPLE}
                </span>
                <span className="settings-font-label">
                  {font.label}
                  {font.note && <span className="settings-font-note">{font.note}</span>}
                  {!installed && <span className="settings-font-missing">{t('settings.fontNotInstalled')}</span>}
                </span>
                {active && <Check size={14} className="settings-font-check" />}
              </button>
            );
          })}
        </div>
      </SettingGroup>
      <SettingGroup title={t('settings.terminalFontSize')}>
        <div className="settings-slider">
          <input
            type="range"
            min={10}
            max={24}
            step={1}
            value={size}
            data-testid="settings-font-size"
            onChange={(event) => settings.setTerminalFontSize(Math.round(Number(event.target.value)))}
          />
          <span className="settings-value">{size}px</span>
        </div>
      </SettingGroup>
    </>
  );
}
