/// <reference types="vite/client" />
import { describe, expect, it } from 'vitest';
import { dictionary } from './dictionary';
import { loadViewTexts } from './language';

// Every source module of the interface as text (tests excluded: they may use unknown keys on purpose).
const SOURCES = import.meta.glob(['/src/**/*.{ts,tsx}', '!/src/**/*.test.{ts,tsx}'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

/** The literal keys given to t(...) in a source text; keys built at run time are not seen. */
function keysUsedIn(source: string): string[] {
  return [...source.matchAll(/\bt\(\s*(['"`])([A-Za-z]\w*\.[A-Za-z]\w*)\1/g)].map((match) => match[2]);
}

describe('translation keys used in the interface', () => {
  it('finds the keys of t(...) calls', () => {
    const fixture = `t('common.save'); t("roadmap.deletePhaseConfirm", { name }); t(\`notes.title\`);
      t(\`categories.\${id}\`); format('common.cancel'); t( 'sidebar.settings' )`;
    expect(keysUsedIn(fixture)).toEqual(['common.save', 'roadmap.deletePhaseConfirm', 'notes.title', 'sidebar.settings']);
  });

  it('are all in the dictionary', () => {
    expect(Object.keys(SOURCES)).toContain('/src/shell/i18n/dictionary.ts');
    const missing = Object.entries(SOURCES).flatMap(([file, source]) =>
      keysUsedIn(source)
        .filter((key) => !Object.hasOwn(dictionary.en, key))
        .map((key) => `${file}: ${key}`),
    );
    expect(missing).toEqual([]);
  });

  it('cover every English text: none is left over', async () => {
    await loadViewTexts();
    const TEXT_FILES = ['/src/shell/i18n/dictionary.ts', '/src/shell/i18n/enViews.ts', '/src/shell/i18n/de.ts'];
    const code = Object.entries(SOURCES)
      .filter(([file]) => !TEXT_FILES.includes(file))
      .map(([, source]) => source)
      .join('\n');
    // A key written out in quotes, or the start of one built at run time, e.g. `categories.${id}`.
    const built = [...code.matchAll(/`([A-Za-z]\w*\.\w*)\$\{/g)].map((match) => match[1]);
    const used = (key: string) =>
      ["'", '"', '`'].some((quote) => code.includes(`${quote}${key}${quote}`)) || built.some((start) => key.startsWith(start));
    expect(built.length).toBeGreaterThan(0);
    expect(Object.keys(dictionary.en).filter((key) => !used(key))).toEqual([]);
  });
});
