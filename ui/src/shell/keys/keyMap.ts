// The one place that knows which keys do what in the window: the shortcut handler, the Settings
// shortcut table and every help text read it, so the keys shown are the keys that work.
//
// Where a Command key exists (macOS) the application takes Command combinations, as Mac
// applications do. Elsewhere there is no Command key, and plain Ctrl+letter belongs to the programs
// in the terminals (Ctrl+W deletes a word, Ctrl+D ends input, Ctrl+T transposes, Ctrl+N is the next
// line): the application takes Ctrl+Shift+letter, as GNOME Terminal and Terminator do, and Alt+digit
// switches tabs, as in GNOME Terminal.

export type Platform = 'mac' | 'linux';

export type SplitDirection = 'vertical' | 'horizontal';

export type ShortcutAction =
  | { type: 'toggleVoice' }
  | { type: 'toggleSearch' }
  | { type: 'newTab' }
  | { type: 'closeTab' }
  | { type: 'reopenClosedTab' }
  | { type: 'toggleSidebar' }
  | { type: 'newWindow' }
  | { type: 'split'; direction: SplitDirection }
  | { type: 'switchTab'; index: number };

/** The parts of a keyboard event the mapping looks at. */
export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

/** Every combination the Settings view lists, window-wide ones and the Markdown editor's own. */
export type ShortcutName =
  | 'search'
  | 'newTab'
  | 'closeTab'
  | 'reopenTab'
  | 'splitVertical'
  | 'splitHorizontal'
  | 'sidebar'
  | 'newWindow'
  | 'undo'
  | 'redo'
  | 'voice'
  | 'bold'
  | 'italic'
  | 'link'
  | 'switchTab';

/** A key combination: the modifiers held and the key ("t", "\\", "space", or "1-9" for any digit). */
interface Chord {
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
  alt?: boolean;
  key: string;
}

interface Binding {
  name: ShortcutName;
  chord: Chord;
  /** Absent for combinations the window does not handle itself (the editor's). */
  action?: ShortcutAction | ((digit: number) => ShortcutAction);
}

const switchTab = (digit: number): ShortcutAction => ({ type: 'switchTab', index: digit - 1 });

/** Linux and every other system without a Command key. */
const LINUX: readonly Binding[] = [
  // Ctrl+Space is the terminal's NUL (set-mark in Emacs and readline), so voice takes Shift as well.
  { name: 'voice', chord: { ctrl: true, shift: true, key: 'space' }, action: { type: 'toggleVoice' } },
  { name: 'search', chord: { ctrl: true, shift: true, key: 'f' }, action: { type: 'toggleSearch' } },
  { name: 'newTab', chord: { ctrl: true, shift: true, key: 't' }, action: { type: 'newTab' } },
  { name: 'closeTab', chord: { ctrl: true, shift: true, key: 'w' }, action: { type: 'closeTab' } },
  // Ctrl+Shift+T, the browsers' key for this, opens a new tab here, as in GNOME Terminal.
  { name: 'reopenTab', chord: { ctrl: true, shift: true, key: 'r' }, action: { type: 'reopenClosedTab' } },
  { name: 'splitVertical', chord: { ctrl: true, shift: true, key: 'e' }, action: { type: 'split', direction: 'vertical' } },
  { name: 'splitHorizontal', chord: { ctrl: true, shift: true, key: 'o' }, action: { type: 'split', direction: 'horizontal' } },
  { name: 'sidebar', chord: { ctrl: true, shift: true, key: '\\' }, action: { type: 'toggleSidebar' } },
  { name: 'newWindow', chord: { ctrl: true, shift: true, key: 'n' }, action: { type: 'newWindow' } },
  { name: 'switchTab', chord: { alt: true, key: '1-9' }, action: switchTab },
  { name: 'undo', chord: { ctrl: true, key: 'z' } },
  { name: 'redo', chord: { ctrl: true, shift: true, key: 'z' } },
  { name: 'bold', chord: { ctrl: true, key: 'b' } },
  { name: 'italic', chord: { ctrl: true, key: 'i' } },
  { name: 'link', chord: { ctrl: true, key: 'k' } },
];

/** macOS: Command combinations; Control stays with the terminal and the text fields. */
const MAC: readonly Binding[] = [
  { name: 'voice', chord: { ctrl: true, key: 'space' }, action: { type: 'toggleVoice' } },
  { name: 'search', chord: { meta: true, key: 'f' }, action: { type: 'toggleSearch' } },
  { name: 'newTab', chord: { meta: true, key: 't' }, action: { type: 'newTab' } },
  { name: 'closeTab', chord: { meta: true, key: 'w' }, action: { type: 'closeTab' } },
  { name: 'reopenTab', chord: { meta: true, shift: true, key: 't' }, action: { type: 'reopenClosedTab' } },
  { name: 'splitVertical', chord: { meta: true, key: 'd' }, action: { type: 'split', direction: 'vertical' } },
  { name: 'splitHorizontal', chord: { meta: true, shift: true, key: 'd' }, action: { type: 'split', direction: 'horizontal' } },
  { name: 'sidebar', chord: { meta: true, key: '\\' }, action: { type: 'toggleSidebar' } },
  { name: 'newWindow', chord: { meta: true, key: 'n' }, action: { type: 'newWindow' } },
  { name: 'switchTab', chord: { meta: true, key: '1-9' }, action: switchTab },
  { name: 'undo', chord: { meta: true, key: 'z' } },
  { name: 'redo', chord: { meta: true, shift: true, key: 'z' } },
  { name: 'bold', chord: { meta: true, key: 'b' } },
  { name: 'italic', chord: { meta: true, key: 'i' } },
  { name: 'link', chord: { meta: true, key: 'k' } },
];

const bindingsOf = (platform: Platform) => (platform === 'mac' ? MAC : LINUX);

/** The platform the page runs on, from what the web view reports. */
export function detectPlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> | undefined = globalThis.navigator): Platform {
  if (!nav) return 'linux';
  return /Mac|iPhone|iPad/.test(nav.platform || nav.userAgent) ? 'mac' : 'linux';
}

/**
 * The key a press names, lower-cased: its character on the user's layout, or the physical key when
 * the layout gives no Latin letter (Cyrillic, Greek) or a modifier changes the character (Shift+\ is |).
 */
function pressedKey(press: KeyPress): string {
  if (press.code === 'Space' || press.key === ' ') return 'space';
  if (press.code === 'Backslash' || press.key === '\\') return '\\';
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  if (/^[a-z]$/.test(key)) return key;
  const letter = /^Key([A-Z])$/.exec(press.code ?? '');
  return letter ? letter[1].toLowerCase() : key;
}

/** The digit 1–9 of a digit key, taken from the physical key so that layouts needing Shift for digits work. */
function pressedDigit(press: KeyPress): number | null {
  const digit = /^Digit([1-9])$/.exec(press.code ?? '')?.[1] ?? (/^[1-9]$/.test(press.key) ? press.key : undefined);
  return digit ? Number(digit) : null;
}

function modifiersMatch(chord: Chord, press: KeyPress): boolean {
  return (
    !!chord.ctrl === press.ctrlKey && !!chord.meta === press.metaKey && !!chord.shift === press.shiftKey && !!chord.alt === !!press.altKey
  );
}

/**
 * The window's action for a key press, or null when the press belongs to whatever has the focus.
 * `typing` says that the focus is in a terminal or a text field: there a plain Ctrl+letter always
 * reaches the focused element (on macOS Control+letter is only an application shortcut elsewhere,
 * as the Command/Control rule of the original design wants).
 */
export function shortcutFor(press: KeyPress, platform: Platform, typing = false): ShortcutAction | null {
  for (const binding of bindingsOf(platform)) {
    const { chord, action } = binding;
    if (!action) continue;
    let digit: number | null = null;
    if (chord.key === '1-9') {
      digit = pressedDigit(press);
      if (digit === null) continue;
    } else if (pressedKey(press) !== chord.key) continue;

    if (!modifiersMatch(chord, press)) {
      // macOS: Control may stand for Command while the focus is not where one types.
      const controlForCommand = platform === 'mac' && chord.meta && !typing && modifiersMatch({ ...chord, meta: false, ctrl: true }, press);
      if (!controlForCommand) continue;
    }
    return typeof action === 'function' ? action(digit ?? 0) : action;
  }
  return null;
}

const KEY_NAMES: Record<string, string> = { space: 'Space', '1-9': '1…9' };

/** How a combination is written in help texts: "Ctrl+Shift+T", "Alt+1…9", "Cmd+\\". */
export function shortcutKeys(name: ShortcutName, platform: Platform = detectPlatform()): string {
  const binding = bindingsOf(platform).find((each) => each.name === name)!;
  const { chord } = binding;
  const parts: string[] = [];
  if (chord.meta) parts.push('Cmd');
  if (chord.ctrl) parts.push('Ctrl');
  if (chord.alt) parts.push(platform === 'mac' ? 'Option' : 'Alt');
  if (chord.shift) parts.push('Shift');
  parts.push(KEY_NAMES[chord.key] ?? chord.key.toUpperCase());
  return parts.join('+');
}

/** The label keys of the Settings view's shortcut table, in its order. */
const TABLE: readonly [ShortcutName, string][] = [
  ['search', 'settings.shortcutSearch'],
  ['newTab', 'settings.shortcutNewTab'],
  ['closeTab', 'settings.shortcutCloseTab'],
  ['reopenTab', 'settings.shortcutReopenTab'],
  ['splitVertical', 'settings.shortcutSplitV'],
  ['splitHorizontal', 'settings.shortcutSplitH'],
  ['sidebar', 'settings.shortcutSidebar'],
  ['newWindow', 'settings.shortcutNewWindow'],
  ['undo', 'settings.shortcutUndo'],
  ['redo', 'settings.shortcutRedo'],
  ['voice', 'settings.shortcutVoice'],
  ['bold', 'settings.shortcutBold'],
  ['italic', 'settings.shortcutItalic'],
  ['link', 'settings.shortcutLink'],
];

export interface ShortcutRow {
  name: ShortcutName;
  /** The combination as shown, e.g. "Ctrl+Shift+T". */
  keys: string;
  /** The dictionary key of its description. */
  labelKey: string;
}

/** The rows of the Settings view's shortcut table for this platform. */
export function shortcutTable(platform: Platform = detectPlatform()): ShortcutRow[] {
  return TABLE.map(([name, labelKey]) => ({ name, keys: shortcutKeys(name, platform), labelKey }));
}
