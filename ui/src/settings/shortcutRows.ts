// The rows of the shortcut table. They stand here until the window's key mapping offers its own
// table; the view reads only `shortcutTable()`, so switching the source is a one-line change.

export interface ShortcutRow {
  /** The combination as shown, e.g. "Ctrl+T". */
  keys: string;
  /** The dictionary key of its description. */
  labelKey: string;
}

// The window handles Ctrl (or Cmd) with these keys; Linux has no Command key, so Ctrl is shown.
const ROWS: readonly [string, string][] = [
  ['Ctrl+F', 'settings.shortcutSearch'],
  ['Ctrl+T', 'settings.shortcutNewTab'],
  ['Ctrl+W', 'settings.shortcutCloseTab'],
  ['Ctrl+D', 'settings.shortcutSplitV'],
  ['Ctrl+Shift+D', 'settings.shortcutSplitH'],
  ['Ctrl+\\', 'settings.shortcutSidebar'],
  ['Ctrl+N', 'settings.shortcutNewWindow'],
  ['Ctrl+Z', 'settings.shortcutUndo'],
  ['Ctrl+Shift+Z', 'settings.shortcutRedo'],
  ['Ctrl+Space', 'settings.shortcutVoice'],
  ['Ctrl+B', 'settings.shortcutBold'],
  ['Ctrl+I', 'settings.shortcutItalic'],
  ['Ctrl+K', 'settings.shortcutLink'],
];

export function shortcutTable(): ShortcutRow[] {
  return ROWS.map(([keys, labelKey]) => ({ keys, labelKey }));
}
