// The window's interface language, held outside React so that one change re-renders every
// component that shows a text, all in the same pass.
import { useCallback, useSyncExternalStore } from 'react';
import type { TranslationKey } from './dictionary';
import { FALLBACK_LANGUAGE, translate, type PlaceholderValues } from './translate';

type Listener = () => void;

let current = FALLBACK_LANGUAGE;
const listeners = new Set<Listener>();

/** The language code of this window ("en" until the settings say otherwise). */
export function currentLanguage(): string {
  return current;
}

/** Sets the window's language; an empty or missing code means English. */
export function setCurrentLanguage(code: string | null | undefined): void {
  const next = code || FALLBACK_LANGUAGE;
  if (next === current) return;
  current = next;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export type Translate = (key: TranslationKey, values?: PlaceholderValues) => string;

/** The current language code; the component re-renders when it changes. */
export function useLanguage(): string {
  return useSyncExternalStore(subscribe, currentLanguage, currentLanguage);
}

/** The translate operation in the current language; a new function whenever the language changes. */
export function useTranslate(): Translate {
  const lang = useLanguage();
  return useCallback<Translate>((key, values) => translate(lang, key, values), [lang]);
}
