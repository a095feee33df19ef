import { describe, expect, it } from 'vitest';
import { folderDisplayName, windowTitle } from './folderName';
import { shortcutFor, type KeyPress } from './shortcuts';
import { NO_SIDE_PANEL, togglePin, toggleSidePanel } from './sidePanel';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe('shortcuts', () => {
  it.each([
    ['Ctrl+Space', press(' ', { ctrlKey: true, code: 'Space' }), { type: 'toggleVoice' }],
    ['Ctrl+Shift+Space', press(' ', { ctrlKey: true, shiftKey: true, code: 'Space' }), { type: 'toggleVoice' }],
    ['Cmd+Space is not voice', press(' ', { metaKey: true, code: 'Space' }), null],
    ['Ctrl+F', press('f', { ctrlKey: true }), { type: 'toggleSearch' }],
    ['Cmd+T', press('t', { metaKey: true }), { type: 'newTab' }],
    ['Ctrl+W', press('w', { ctrlKey: true }), { type: 'closeTab' }],
    ['Ctrl+\\', press('\\', { ctrlKey: true }), { type: 'toggleSidebar' }],
    ['Cmd+N', press('n', { metaKey: true }), { type: 'newWindow' }],
    ['Cmd+Shift+N does nothing', press('N', { metaKey: true, shiftKey: true }), null],
    ['Ctrl+D', press('d', { ctrlKey: true }), { type: 'split', direction: 'vertical' }],
    ['Ctrl+Shift+D', press('D', { ctrlKey: true, shiftKey: true }), { type: 'split', direction: 'horizontal' }],
    ['Cmd+1', press('1', { metaKey: true }), { type: 'switchTab', index: 0 }],
    ['Ctrl+9', press('9', { ctrlKey: true }), { type: 'switchTab', index: 8 }],
    ['Ctrl+0', press('0', { ctrlKey: true }), null],
    ['plain t', press('t'), null],
    ['Ctrl+B belongs to the editor', press('b', { ctrlKey: true }), null],
  ])('%s', (_name, keys, action) => {
    expect(shortcutFor(keys)).toEqual(action);
  });
});

describe('folder names and the window title', () => {
  it.each([
    ['/home/u/My Project', 'My Project'],
    ['/home/u/My Project/', 'My Project'],
    ['/home/u/app///', 'app'],
    ['/', '/'],
    ['relative', 'relative'],
  ])('%s is named %s', (path, name) => {
    expect(folderDisplayName(path)).toBe(name);
  });

  it('names the project after an em dash, or the application alone', () => {
    expect(windowTitle('app')).toBe('Brindlewick — app');
    expect(windowTitle(null)).toBe('Brindlewick');
  });
});

describe('side panels', () => {
  it('opens, switches, closes the same panel and resets its pin', () => {
    const floating = toggleSidePanel(NO_SIDE_PANEL, 'tasks', false);
    expect(floating).toEqual({ panel: 'tasks', pinned: false });
    const docsPinned = toggleSidePanel(floating, 'docs', true);
    expect(docsPinned).toEqual({ panel: 'docs', pinned: true });
    expect(toggleSidePanel(docsPinned, 'docs', false)).toEqual(NO_SIDE_PANEL);
    expect(togglePin(floating)).toEqual({ panel: 'tasks', pinned: true });
    expect(togglePin(NO_SIDE_PANEL)).toBe(NO_SIDE_PANEL);
  });
});
