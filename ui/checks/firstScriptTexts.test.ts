/// <reference types="vite/client" />
import { describe, expect, it } from 'vitest';
import { enViews } from '../src/shell/i18n/enViews';

// Every source module of the interface as text (tests excluded).
const SOURCES = import.meta.glob(['/src/**/*.{ts,tsx}', '!/src/**/*.test.{ts,tsx}'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

/** The module a relative import names, as a key of SOURCES. */
function resolve(from: string, specifier: string): string | undefined {
  const parts = from.split('/').slice(0, -1);
  for (const part of specifier.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.') parts.push(part);
  }
  const base = parts.join('/');
  return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((file) => Object.hasOwn(SOURCES, file));
}

/** The modules of the first window's script: the entry and what it imports statically, types and `import()` left out. */
function firstScript(): Set<string> {
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    const statics = /^(?:import\s+(?!type\s)(?:[^'";]*?from\s*)?|export\s+(?!type\s)[^'";]*?from\s*)['"](\.[^'"]+)['"]/gm;
    for (const [, specifier] of SOURCES[file].matchAll(statics)) {
      const target = resolve(file, specifier);
      if (target) visit(target);
    }
  };
  visit('/src/main.tsx');
  return seen;
}

const viewKeys = new Set(Object.entries(enViews).flatMap(([group, entries]) => Object.keys(entries).map((name) => `${group}.${name}`)));

describe("the first window's script", () => {
  const modules = firstScript();

  it('is found through the static imports', () => {
    for (const file of ['/src/app/AppShell.tsx', '/src/app/Sidebar.tsx', '/src/app/WelcomeScreen.tsx', '/src/shell/keys/keyMap.ts'])
      expect(modules).toContain(file);
    for (const file of ['/src/app/ProjectPicker.tsx', '/src/tasks/projectStore.ts', '/src/shell/i18n/enViews.ts'])
      expect(modules).not.toContain(file);
  });

  // The views' English texts arrive with the first view shown; a text of the frame among them would
  // show as its key. (The text tables themselves name keys of every kind.)
  it('names no text that comes only with the views', () => {
    const named = [...modules]
      .filter((file) => !file.startsWith('/src/shell/i18n/'))
      .flatMap((file) =>
        [...SOURCES[file].matchAll(/['"`]([A-Za-z]\w*\.[A-Za-z]\w*)['"`]/g)]
          .map(([, key]) => key)
          .filter((key) => viewKeys.has(key))
          .map((key) => `${file}: ${key}`),
      );
    expect(named).toEqual([]);
  });

  it('builds no text key at run time, where the test above could not see it', () => {
    const built = [...modules].filter((file) => /\bt\(\s*`[^`]*\$\{/.test(SOURCES[file]));
    expect(built).toEqual([]);
  });
});
