// The window-wide keyboard shortcuts. Cmd/Ctrl means that either the Command or the Control key is
// held; Ctrl+Space is looked at before all others.
import type { SplitDirection } from '../terminal/workspaceHandle';

export type ShortcutAction =
  | { type: 'toggleVoice' }
  | { type: 'toggleSearch' }
  | { type: 'newTab' }
  | { type: 'closeTab' }
  | { type: 'toggleSidebar' }
  | { type: 'newWindow' }
  | { type: 'split'; direction: SplitDirection }
  | { type: 'switchTab'; index: number };

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

/** The action of a key press, or null when the window does not handle it. */
export function shortcutFor(press: KeyPress): ShortcutAction | null {
  if (press.ctrlKey && (press.code === 'Space' || press.key === ' ')) return { type: 'toggleVoice' };
  if (!press.ctrlKey && !press.metaKey) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  switch (key) {
    case 'f':
      return { type: 'toggleSearch' };
    case 't':
      return { type: 'newTab' };
    case 'w':
      return { type: 'closeTab' };
    case '\\':
      return { type: 'toggleSidebar' };
    case 'n':
      return press.shiftKey ? null : { type: 'newWindow' };
    case 'd':
      return { type: 'split', direction: press.shiftKey ? 'horizontal' : 'vertical' };
  }
  if (/^[1-9]$/.test(key)) return { type: 'switchTab', index: Number(key) - 1 };
  return null;
}
