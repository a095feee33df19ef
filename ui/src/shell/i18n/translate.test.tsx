import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { fillPlaceholders, lookup, translate } from './translate';
import { dictionary } from './dictionary';
import { currentLanguage, loadLanguage, setCurrentLanguage, useTranslate } from './language';

describe('lookup', () => {
  beforeAll(() => loadLanguage('de'));
  it.each([
    ['fr', 'sidebar.roadmap', 'Roadmap'],
    ['fr', 'sidebar.settings', 'Paramètres'],
    ['fr', 'common.cancel', 'Cancel'],
    ['es', 'settings.title', 'Configuración'],
    ['it', 'sidebar.roadmap', 'Tasks'],
    ['it', 'common.cancel', 'Cancel'],
    ['de', 'common.cancel', 'Abbrechen'],
    ['en', 'no.suchKey', 'no.suchKey'],
    ['de', 'no.suchKey', 'no.suchKey'],
    ['__proto__', 'common.save', 'Save'],
    ['en', 'constructor', 'constructor'],
  ])('%s %s → %s', (lang, key, text) => {
    expect(lookup(lang, key)).toBe(text);
  });
});

describe('placeholder filling', () => {
  it('puts the phase name between the quotes and the count before "items"', () => {
    expect(translate('en', 'roadmap.deletePhaseConfirm', { name: 'MVP', count: 3 })).toBe('Delete phase "MVP" with 3 items?');
  });

  it.each([
    ['a marker without a value stays visible', '{count} of {total}', { count: 2 }, '2 of {total}'],
    ['only the first occurrence is filled', '{n} and {n}', { n: 1 }, '1 and {n}'],
    ['values without a marker are ignored', 'plain', { n: 1 }, 'plain'],
    ['replacement patterns in a value are taken literally', 'Hi {name}', { name: '$& $1 $$' }, 'Hi $& $1 $$'],
    ['a value is never searched for markers', '"{name}" ({count})', { name: '{count}', count: 3 }, '"{count}" (3)'],
    ['values are written as text', '{a} {b}', { a: false, b: 0 }, 'false 0'],
  ])('%s', (_, text, values, expected) => {
    expect(fillPlaceholders(text, values)).toBe(expected);
  });
});

describe('current language', () => {
  afterEach(() => {
    cleanup();
    setCurrentLanguage('en');
  });

  function Label({ k }: { k: 'sidebar.roadmap' | 'common.cancel' | 'notes.selected' }) {
    const t = useTranslate();
    return <span>{t(k, { count: 2 })}</span>;
  }

  it('re-renders every text when the language changes', async () => {
    render(
      <>
        <Label k="sidebar.roadmap" />
        <Label k="common.cancel" />
        <Label k="notes.selected" />
      </>,
    );
    expect(screen.getByText('Tasks')).toBeTruthy();
    expect(screen.getByText('2 selected')).toBeTruthy();

    await act(async () => {
      setCurrentLanguage('de');
      await loadLanguage('de');
    });
    expect(screen.getByText('Aufgaben')).toBeTruthy();
    expect(screen.getByText('Abbrechen')).toBeTruthy();
    expect(screen.getByText('2 ausgewählt')).toBeTruthy();

    act(() => setCurrentLanguage(''));
    expect(screen.getByText('Cancel')).toBeTruthy();
  });

  it('keeps the language until the German texts have arrived, and a later choice wins over one still loading', async () => {
    delete dictionary.de;
    setCurrentLanguage('de');
    expect(currentLanguage()).toBe('en');
    setCurrentLanguage('fr');
    expect(currentLanguage()).toBe('fr');
    await loadLanguage('de');
    expect(currentLanguage()).toBe('fr');
    setCurrentLanguage('de');
    expect(currentLanguage()).toBe('de');
  });
});
