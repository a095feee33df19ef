import { useTranslate } from '../shell/i18n';
import type { AppSettings } from '../shell/settings';
import { SettingGroup } from './SettingGroup';

function ColorRow({
  label,
  value,
  custom,
  onPick,
  onReset,
  testId,
}: {
  label: string;
  value: string;
  custom: boolean;
  onPick(color: string): void;
  onReset(): void;
  testId: string;
}) {
  const t = useTranslate();
  return (
    <SettingGroup title={label}>
      <div className="settings-color-row" data-testid={testId}>
        <input type="color" value={value} onChange={(event) => onPick(event.target.value)} aria-label={label} />
        <span className="settings-swatch" style={{ background: value }} />
        <code className="settings-hex">{value}</code>
        {custom && (
          <button type="button" className="settings-reset" title={t('settings.reset')} onClick={onReset}>
            ✕
          </button>
        )}
      </div>
    </SettingGroup>
  );
}

/** Light or dark, the colour scheme, custom accent and background, and the interface language. */
export function AppearanceSection({ settings }: { settings: AppSettings }) {
  const t = useTranslate();
  const { scheme, isDark } = settings;
  const schemeBg = isDark ? scheme.dark.bgPrimary : scheme.light.bgPrimary;
  return (
    <>
      <SettingGroup title={t('settings.mode')}>
        <div className="settings-choices">
          {(['auto', 'light', 'dark'] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              className={`settings-choice${settings.mode === mode ? ' active' : ''}`}
              data-value={mode}
              onClick={() => settings.setMode(mode)}
            >
              {t(`settings.${mode}`)}
            </button>
          ))}
        </div>
      </SettingGroup>
      <SettingGroup title={t('settings.colorScheme')}>
        <div className="settings-choices">
          {settings.schemes.map((each) => (
            <button
              key={each.id}
              type="button"
              className={`settings-choice${settings.schemeId === each.id ? ' active' : ''}`}
              data-value={each.id}
              onClick={() => settings.setSchemeId(each.id)}
            >
              <span className="settings-dot" style={{ background: each.accent }} />
              {each.name}
            </button>
          ))}
        </div>
      </SettingGroup>
      <ColorRow
        label={t('settings.accentColor')}
        value={settings.customAccent ?? scheme.accent}
        custom={settings.customAccent !== null}
        onPick={settings.setCustomAccent}
        onReset={() => settings.setCustomAccent(null)}
        testId="settings-accent"
      />
      <ColorRow
        label={t('settings.backgroundColor')}
        value={settings.customBg ?? schemeBg}
        custom={settings.customBg !== null}
        onPick={settings.setCustomBg}
        onReset={() => settings.setCustomBg(null)}
        testId="settings-background"
      />
      <SettingGroup title={t('settings.language')}>
        <div className="settings-choices">
          {[
            ['en', 'English'],
            ['de', 'Deutsch'],
          ].map(([lang, label]) => (
            <button
              key={lang}
              type="button"
              className={`settings-choice${settings.appLang === lang ? ' active' : ''}`}
              data-value={lang}
              onClick={() => settings.setAppLang(lang)}
            >
              {label}
            </button>
          ))}
        </div>
      </SettingGroup>
    </>
  );
}
