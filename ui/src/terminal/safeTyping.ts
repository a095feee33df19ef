// Text that is safe to type into a terminal. What the page writes to a session reaches the
// terminal's line discipline and the shell's line editor before any parser: a carriage return runs
// the line, Ctrl-U erases it, Ctrl-C interrupts, ESC starts a key sequence, and ESC "[201~" ends a
// bracketed paste early. Quoting for the shell's parser cannot help against any of these, so every
// text the page types for the user goes through this one function first.

/** Bracketed-paste markers: a shell that asked for them takes the text between as pasted, not as keys. */
export const PASTE_START = '\x1b[200~';
export const PASTE_END = '\x1b[201~';

/**
 * - `value`: a value set inside a command line (a folder, a model, a server address). A value with a
 *   control character is refused: any change would run a different command than the one meant.
 * - `paste`: text sent between bracketed-paste markers. ESC (and with it any end marker) and the other
 *   control characters that the terminal acts on even inside a paste (Ctrl-C, Ctrl-Z, Ctrl-D, DEL …)
 *   are removed; tabs and line breaks stay.
 * - `keys`: text typed as if by the user, with no line end of its own (a voice transcript). Control
 *   characters are removed and line breaks and tabs become spaces, so it never runs anything by itself.
 */
export type TypingMode = 'value' | 'paste' | 'keys';

export type SafeText = { ok: true; text: string } | { ok: false; code: string };

// C0 controls and DEL. C1 controls arrive as two UTF-8 bytes, which a UTF-8 terminal does not act on.
const CONTROL = /[\u0000-\u001f\u007f]/;
const CONTROL_EXCEPT_LAYOUT = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g;
const LAYOUT = /[\t\n\r]/g;

/** "U+0015" for Ctrl-U. */
const codeOf = (character: string) => `U+${character.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}`;

/** The text as it may be typed into a terminal in `mode`, or, for a refused value, its first control character. */
export function terminalSafeText(text: string, mode: TypingMode): SafeText {
  switch (mode) {
    case 'value': {
      const found = CONTROL.exec(text);
      return found ? { ok: false, code: codeOf(found[0]) } : { ok: true, text };
    }
    case 'paste':
      return { ok: true, text: text.replace(CONTROL_EXCEPT_LAYOUT, '') };
    case 'keys':
      return { ok: true, text: text.replace(LAYOUT, ' ').replace(CONTROL_EXCEPT_LAYOUT, '') };
  }
}

/** The text as one bracketed paste, with nothing inside that could end it or act as a key. */
export function bracketedPaste(text: string): string {
  const safe = terminalSafeText(text, 'paste');
  return `${PASTE_START}${safe.ok ? safe.text : ''}${PASTE_END}`;
}
