import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { currentLanguage, setCurrentLanguage } from '../i18n/language';
import { FakeSettingsFile } from '../../testing/fakeSettingsFile';
import { settingsDocument } from './settingsDocument';
import { useAppSettings } from './useAppSettings';

/** A system colour preference that the test can change. */
function stubSystemPreference(dark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const list = {
    matches: dark,
    addEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener),
  };
  vi.stubGlobal('matchMedia', () => list);
  return (next: boolean) => {
    list.matches = next;
    listeners.forEach((listener) => listener({ matches: next }));
  };
}

const root = document.documentElement;
let restore = () => {};

afterEach(async () => {
  cleanup();
  await settingsDocument.idle();
  restore();
  vi.unstubAllGlobals();
  root.removeAttribute('data-theme');
  root.removeAttribute('style');
  setCurrentLanguage('en');
});

describe('useAppSettings', () => {
  it('applies the theme only once the settings are loaded, then on every change', async () => {
    stubSystemPreference(false);
    const file = FakeSettingsFile.withDocument({ theme: { mode: 'dark', schemeId: 'ocean' } });
    restore = file.host.install();
    const { result } = renderHook(() => useAppSettings());
    expect(result.current.loaded).toBe(false);
    expect(root.hasAttribute('data-theme')).toBe(false);

    await waitFor(() => expect(root.getAttribute('data-theme')).toBe('dark'));
    expect(root.style.getPropertyValue('--bg-primary')).toBe('#141b24');

    act(() => result.current.setCustomAccent('#000000'));
    expect(root.style.getPropertyValue('--accent-hover')).toBe('#333333');
    act(() => result.current.setMode('light'));
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.style.getPropertyValue('--bg-primary')).toBe('#f5f8fc');
  });

  it('follows the system preference in auto mode', async () => {
    const changeSystem = stubSystemPreference(true);
    const file = FakeSettingsFile.withDocument({ theme: { mode: 'auto', customBgLight: '#808080' } });
    restore = file.host.install();
    const { result } = renderHook(() => useAppSettings());
    await waitFor(() => expect(root.getAttribute('data-theme')).toBe('dark'));
    expect(result.current.isDark).toBe(true);

    act(() => changeSystem(false));
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.style.getPropertyValue('--bg-primary')).toBe('#808080');
    expect(root.style.getPropertyValue('--bg-hover')).toBe('#707070');
  });

  it('sets the interface language from appLang', async () => {
    const file = FakeSettingsFile.withDocument({ appLang: 'de' });
    restore = file.host.install();
    const { result } = renderHook(() => useAppSettings());
    await waitFor(() => expect(currentLanguage()).toBe('de'));
    act(() => result.current.setAppLang('fr'));
    expect(currentLanguage()).toBe('fr');
    await settingsDocument.idle();
    expect(file.document()).toEqual({ appLang: 'fr' });
  });
});
