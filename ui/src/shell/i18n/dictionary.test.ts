import { beforeAll, describe, expect, it } from 'vitest';
import { dictionary } from './dictionary';
import { loadLanguage } from './language';

// German is loaded when first chosen; these checks cover it too.
beforeAll(() => loadLanguage('de'));

const keysOf = (lang: string) => Object.keys(dictionary[lang]).sort();
const markers = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();

describe('dictionary', () => {
  it('has the same keys in German as in English', () => {
    const en = keysOf('en');
    const de = keysOf('de');
    expect(
      en.filter((key) => !de.includes(key)),
      'missing in "de"',
    ).toEqual([]);
    expect(
      de.filter((key) => !en.includes(key)),
      'missing in "en"',
    ).toEqual([]);
  });

  it('keeps the same placeholders in every translation', () => {
    for (const lang of ['de', 'fr', 'es']) {
      for (const [key, text] of Object.entries(dictionary[lang])) {
        expect(markers(text), `${lang} ${key}`).toEqual(markers(dictionary.en[key]));
      }
    }
  });

  it('names no Command key: help texts take their keys from the key map', () => {
    for (const [lang, table] of Object.entries(dictionary)) {
      for (const [key, text] of Object.entries(table)) expect(text, `${lang} ${key}`).not.toMatch(/\bCmd\b|⌘/);
    }
  });

  it('has no empty text', () => {
    for (const [lang, table] of Object.entries(dictionary)) {
      for (const [key, text] of Object.entries(table)) expect(text.trim(), `${lang} ${key}`).not.toBe('');
    }
  });

  it('covers the nine navigation labels in French and Spanish', () => {
    const nine = [
      'assistant.placeholder',
      'assistant.title',
      'notes.title',
      'roadmap.title',
      'settings.title',
      'sidebar.knowledge',
      'sidebar.roadmap',
      'sidebar.settings',
      'sidebar.terminal',
    ];
    expect(keysOf('fr')).toEqual(nine);
    expect(keysOf('es')).toEqual(nine);
  });

  it('has every key that views build from a category, item type, priority, sort mode, theme mode or missing setting', () => {
    const computed = [
      ...['feature', 'task', 'bug', 'idea', 'doc'].map((type) => `roadmap.${type}`),
      ...['light', 'dark'].map((mode) => `settings.${mode}`),
      ...['noProject', 'noApiKey'].map((reason) => `assistant.${reason}`),
      ...['overview', 'features', 'architecture', 'integrations', 'guides', 'design', 'notes'].map((c) => `categories.${c}`),
      ...['critical', 'high', 'medium', 'low'].map((p) => `roadmap.${p}`),
      ...['Manual', 'Name', 'Status', 'Priority'].map((m) => `roadmap.sort${m}`),
      ...['Name', 'Date', 'Type'].map((m) => `notes.sort${m}`),
    ];
    for (const key of computed) expect(dictionary.en, key).toHaveProperty([key]);
  });

  it('keeps the exact texts other code depends on', () => {
    // The prefixes are completed by the user, so the trailing space is part of the text.
    for (const lang of ['en', 'de']) {
      for (const key of ['prefixPhase', 'prefixTask', 'prefixCheck', 'prefixKnowledge']) {
        expect(dictionary[lang][`assistant.${key}`], `${lang} ${key}`).toMatch(/\S $/);
      }
    }
    expect(dictionary.en['roadmap.deletePhaseConfirm']).toBe('Delete phase "{name}" with {count} items?');
    expect(dictionary.en['notes.selected']).toBe('{count} selected');
  });
});
