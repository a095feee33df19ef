import { describe, expect, it } from 'vitest';
import { folderDisplayName, windowTitle } from './folderName';
import { NO_SIDE_PANEL, togglePin, toggleSidePanel } from './sidePanel';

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

  it('names the project after an em dash, or the application alone, and then what waits', () => {
    expect(windowTitle('app')).toBe('Brindlewick — app');
    expect(windowTitle(null)).toBe('Brindlewick');
    expect(windowTitle('Brindlewick 2', '1 waiting')).toBe('Brindlewick — Brindlewick 2 — 1 waiting');
    expect(windowTitle(null, '2 waiting')).toBe('Brindlewick — 2 waiting');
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
