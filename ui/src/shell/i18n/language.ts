// The window's interface language, held outside React so that one change re-renders every
// component that shows a text, all in the same pass.
import { useCallback, useSyncExternalStore } from 'react';
import { Listeners } from '../../lib/listeners';
import { dictionary, flatten, laterTables, type TranslationKey } from './dictionary';
import { FALLBACK_LANGUAGE, translate, type PlaceholderValues } from './translate';

let current = FALLBACK_LANGUAGE;
// The language last asked for; it becomes current once its table is there.
let wanted = FALLBACK_LANGUAGE;
const listeners = new Listeners();
const loading = new Map<string, Promise<void>>();

/** Makes sure the table of `code` is in the dictionary (most are from the start; German is loaded). */
export function loadLanguage(code: string): Promise<void> {
  const load = laterTables[code];
  if (!load || Object.hasOwn(dictionary, code)) return Promise.resolve();
  let pending = loading.get(code);
  if (!pending) {
    pending = load()
      .then(
        (table) => {
          dictionary[code] = table;
        },
        (error: unknown) => {
          // Shown in English rather than not at all; a later choice of the language tries again.
          console.error(`[i18n] the texts of "${code}" could not be loaded:`, error);
        },
      )
      .finally(() => loading.delete(code));
    loading.set(code, pending);
  }
  return pending;
}

let viewTexts: Promise<void> | undefined;

/**
 * Makes sure the English texts of the views are in the dictionary. Every view, panel and dialog that
 * is loaded on first use waits for them before it first renders, so none shows a key for a moment.
 */
export function loadViewTexts(): Promise<void> {
  viewTexts ??= import('./enViews').then(
    ({ enViews }) => {
      dictionary[FALLBACK_LANGUAGE] = {
        ...dictionary[FALLBACK_LANGUAGE],
        ...flatten(enViews),
      };
    },
    (error: unknown) => {
      // The next view to open tries again.
      viewTexts = undefined;
      console.error('[i18n] the texts of the views could not be loaded:', error);
    },
  );
  return viewTexts;
}

/** The language code of this window ("en" until the settings say otherwise). */
export function currentLanguage(): string {
  return current;
}

/**
 * Sets the window's language; an empty or missing code means English. A language whose texts are
 * still loading becomes current when they have arrived (meanwhile the window keeps its language).
 */
export function setCurrentLanguage(code: string | null | undefined): void {
  const next = code || FALLBACK_LANGUAGE;
  wanted = next;
  const apply = () => {
    if (wanted !== next || current === next) return;
    current = next;
    listeners.notify();
  };
  if (laterTables[next] && !Object.hasOwn(dictionary, next)) void loadLanguage(next).then(apply);
  else apply();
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
