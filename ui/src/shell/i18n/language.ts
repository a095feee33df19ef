// The window's interface language, held outside React so that one change re-renders every
// component that shows a text, all in the same pass.
import { useCallback, useSyncExternalStore } from 'react';
import { Listeners } from '../../lib/listeners';
import type { TranslationKey } from './dictionary';
import { FALLBACK_LANGUAGE, translate, type PlaceholderValues } from './translate';

let current = FALLBACK_LANGUAGE;
const listeners = new Listeners();

/** The language code of this window ("en" until the settings say otherwise). */
export function currentLanguage(): string {
  return current;
}

/** Sets the window's language; an empty or missing code means English. */
export function setCurrentLanguage(code: string | null | undefined): void {
  const next = code || FALLBACK_LANGUAGE;
  if (next === current) return;
  current = next;
  listeners.notify();
}

export type Translate = (key: TranslationKey, values?: PlaceholderValues) => string;

/** The current language code; the component re-renders when it changes. */
export function useLanguage(): string {
  return useSyncExternalStore(listeners.subscribe, currentLanguage, currentLanguage);
}

/** The translate operation in the current language; a new function whenever the language changes. */
export function useTranslate(): Translate {
  const lang = useLanguage();
  return useCallback<Translate>((key, values) => translate(lang, key, values), [lang]);
}
