import { describe, expect, it } from 'vitest';
import { detectPlatform, shortcutFor, shortcutKeys, shortcutTable, type KeyPress } from './keyMap';

type Mods = Partial<Omit<KeyPress, 'key'>>;
const press = (key: string, mods: Mods = {}): KeyPress => ({
  key,
  code: /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` : /^[0-9]$/.test(key) ? `Digit${key}` : undefined,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});
const ctrl = { ctrlKey: true };
const ctrlShift = { ctrlKey: true, shiftKey: true };
const cmd = { metaKey: true };

describe('Linux keys', () => {
  it.each<[string, KeyPress, unknown]>([
    ['Ctrl+Shift+T opens a tab', press('T', ctrlShift), { type: 'newTab' }],
    ['Ctrl+Shift+W closes a tab', press('W', ctrlShift), { type: 'closeTab' }],
    ['Ctrl+Shift+R reopens the closed tab', press('R', ctrlShift), { type: 'reopenClosedTab' }],
    ['Ctrl+R stays the shell history search', press('r', ctrl), null],
    ['Ctrl+Shift+N opens a window', press('N', ctrlShift), { type: 'newWindow' }],
    ['Ctrl+Shift+F finds', press('F', ctrlShift), { type: 'toggleSearch' }],
    ['Ctrl+Shift+E splits side by side', press('E', ctrlShift), { type: 'split', direction: 'vertical' }],
    ['Ctrl+Shift+O splits stacked', press('O', ctrlShift), { type: 'split', direction: 'horizontal' }],
    ['Ctrl+Shift+\\ (the key gives |) folds the sidebar', press('|', { ...ctrlShift, code: 'Backslash' }), { type: 'toggleSidebar' }],
    ['Ctrl+Shift+Space records', press(' ', { ...ctrlShift, code: 'Space' }), { type: 'toggleVoice' }],
    ['Alt+1 shows the first tab', press('1', { altKey: true }), { type: 'switchTab', index: 0 }],
    ['Alt+9 shows the ninth tab', press('9', { altKey: true }), { type: 'switchTab', index: 8 }],
    ['Alt+digit on a layout that shifts digits (AZERTY)', press('&', { altKey: true, code: 'Digit1' }), { type: 'switchTab', index: 0 }],
    ['a Cyrillic layout finds the letter by its key', press('Е', { ...ctrlShift, code: 'KeyT' }), { type: 'newTab' }],
    // What terminal programs need: none of these is taken.
    ['Ctrl+W deletes a word', press('w', ctrl), null],
    ['Ctrl+D ends input', press('d', ctrl), null],
    ['Ctrl+T transposes', press('t', ctrl), null],
    ['Ctrl+N is the next line', press('n', ctrl), null],
    ['Ctrl+F moves forward', press('f', ctrl), null],
    ['Ctrl+\\ quits a program', press('\\', { ...ctrl, code: 'Backslash' }), null],
    ['Ctrl+Space sets the mark', press(' ', { ...ctrl, code: 'Space' }), null],
    ['Ctrl+1 is no tab switch', press('1', ctrl), null],
    ['Ctrl+Shift+V stays paste', press('V', ctrlShift), null],
    ['Ctrl+Shift+C stays copy', press('C', ctrlShift), null],
    ['Ctrl+Alt+T is not a new tab', press('t', { ctrlKey: true, altKey: true, shiftKey: true }), null],
    ['Alt+0', press('0', { altKey: true }), null],
    ['Alt+Shift+1', press('!', { altKey: true, shiftKey: true, code: 'Digit1' }), null],
    ['AltGr+7 types a brace', press('{', { code: 'Digit7' }), null],
    ['plain t', press('t'), null],
  ])('%s', (_name, keys, action) => {
    expect(shortcutFor(keys, 'linux')).toEqual(action);
    expect(shortcutFor(keys, 'linux', true)).toEqual(action);
  });
});

describe('macOS keys', () => {
  it.each<[string, KeyPress, unknown, unknown]>([
    // [press, where one is not typing, in a terminal or text field]
    ['Cmd+T', press('t', cmd), { type: 'newTab' }, { type: 'newTab' }],
    ['Cmd+W', press('w', cmd), { type: 'closeTab' }, { type: 'closeTab' }],
    ['Cmd+Shift+T', press('T', { ...cmd, shiftKey: true }), { type: 'reopenClosedTab' }, { type: 'reopenClosedTab' }],
    ['Cmd+D', press('d', cmd), { type: 'split', direction: 'vertical' }, { type: 'split', direction: 'vertical' }],
    [
      'Cmd+Shift+D',
      press('D', { ...cmd, shiftKey: true }),
      { type: 'split', direction: 'horizontal' },
      { type: 'split', direction: 'horizontal' },
    ],
    ['Cmd+3', press('3', cmd), { type: 'switchTab', index: 2 }, { type: 'switchTab', index: 2 }],
    ['Cmd+Shift+N does nothing', press('N', { ...cmd, shiftKey: true }), null, null],
    ['Ctrl+W closes only away from a terminal', press('w', ctrl), { type: 'closeTab' }, null],
    ['Ctrl+D splits only away from a terminal', press('d', ctrl), { type: 'split', direction: 'vertical' }, null],
    ['Ctrl+Space records everywhere', press(' ', { ...ctrl, code: 'Space' }), { type: 'toggleVoice' }, { type: 'toggleVoice' }],
    ['Cmd+Space is the system search', press(' ', { ...cmd, code: 'Space' }), null, null],
    ['Cmd+B belongs to the editor', press('b', cmd), null, null],
  ])('%s', (_name, keys, away, typing) => {
    expect(shortcutFor(keys, 'mac')).toEqual(away);
    expect(shortcutFor(keys, 'mac', true)).toEqual(typing);
  });
});

describe('keys in help texts', () => {
  it('names each platform’s keys, in the order of the Settings table', () => {
    expect(shortcutTable('linux').map((row) => [row.keys, row.labelKey])).toEqual([
      ['Ctrl+Shift+F', 'settings.shortcutSearch'],
      ['Ctrl+Shift+T', 'settings.shortcutNewTab'],
      ['Ctrl+Shift+W', 'settings.shortcutCloseTab'],
      ['Ctrl+Shift+R', 'settings.shortcutReopenTab'],
      ['Ctrl+Shift+E', 'settings.shortcutSplitV'],
      ['Ctrl+Shift+O', 'settings.shortcutSplitH'],
      ['Ctrl+Shift+\\', 'settings.shortcutSidebar'],
      ['Ctrl+Shift+N', 'settings.shortcutNewWindow'],
      ['Ctrl+Z', 'settings.shortcutUndo'],
      ['Ctrl+Shift+Z', 'settings.shortcutRedo'],
      ['Ctrl+Shift+Space', 'settings.shortcutVoice'],
      ['Ctrl+B', 'settings.shortcutBold'],
      ['Ctrl+I', 'settings.shortcutItalic'],
      ['Ctrl+K', 'settings.shortcutLink'],
    ]);
    expect(shortcutTable('mac').map((row) => row.keys)).toEqual([
      'Cmd+F',
      'Cmd+T',
      'Cmd+W',
      'Cmd+Shift+T',
      'Cmd+D',
      'Cmd+Shift+D',
      'Cmd+\\',
      'Cmd+N',
      'Cmd+Z',
      'Cmd+Shift+Z',
      'Ctrl+Space',
      'Cmd+B',
      'Cmd+I',
      'Cmd+K',
    ]);
    expect(shortcutKeys('switchTab', 'linux')).toBe('Alt+1…9');
    expect(shortcutKeys('switchTab', 'mac')).toBe('Cmd+1…9');
  });

  it('every key shown for a window shortcut is one the handler takes', () => {
    for (const platform of ['linux', 'mac'] as const) {
      for (const row of shortcutTable(platform)) {
        const parts = row.keys.split('+');
        const key = parts[parts.length - 1];
        const typed = key === 'Space' ? ' ' : key.toLowerCase();
        const keys = press(parts.includes('Shift') ? typed.toUpperCase() : typed, {
          ctrlKey: parts.includes('Ctrl'),
          metaKey: parts.includes('Cmd'),
          shiftKey: parts.includes('Shift'),
          code: key === 'Space' ? 'Space' : key === '\\' ? 'Backslash' : `Key${key}`,
        });
        const editorOwn = ['undo', 'redo', 'bold', 'italic', 'link'].includes(row.name);
        expect(shortcutFor(keys, platform) === null, `${platform} ${row.keys}`).toBe(editorOwn);
      }
    }
  });

  it('tells a Mac from everything else', () => {
    expect(detectPlatform({ platform: 'MacIntel', userAgent: '' })).toBe('mac');
    expect(detectPlatform({ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' })).toBe('linux');
    expect(detectPlatform({ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)' })).toBe('mac');
  });
});
