import fs from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { shortcutKeys, shortcutTable } from '../src/shell/keys';

// The README is read by people on Linux: every key combination it names must be one the app's key
// map gives there.
const readme = fs.readFileSync(path.join(__dirname, '../../README.md'), 'utf8');

describe('key combinations named in the README', () => {
  const linuxKeys = new Set(shortcutTable('linux').map((row) => row.keys));

  it('are those of the key map on Linux', () => {
    const named = readme.match(/\b(?:Ctrl|Alt|Shift)(?:\+(?:Ctrl|Alt|Shift|Space|[A-Z0-9\\]|\d-\d))+/g) ?? [];
    expect(named.filter((keys) => !linuxKeys.has(keys))).toEqual([]);
  });

  it('include the dictation shortcut', () => {
    expect(readme).toContain(shortcutKeys('voice', 'linux'));
  });
});
