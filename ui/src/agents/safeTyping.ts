// Text that is safe to type into a terminal. What the page writes to a session reaches the
// terminal's line discipline and the shell's line editor before any parser: a carriage return runs
// the line, Ctrl-U erases it, Ctrl-C interrupts, ESC starts a key sequence, and ESC "[201~" ends a
// bracketed paste early. Quoting for the shell's parser cannot help against any of these, so every
// text the page types for the user goes through this one function first; a text that becomes one
// word of a command line (a task's prompt for a coding agent) goes through `shellArgument`, which
// adds the quoting.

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
 * - `argument`: text that becomes one quoted word of a command line, whatever it holds (a prompt).
 *   Line breaks become line feeds (inside quotes the shell keeps them as part of the word), tabs become
 *   spaces (a tab would ask the line editor to complete), and every other control character is
 *   removed, C1 included (U+009B is a CSI for a terminal that takes 8-bit controls).
 */
export type TypingMode = 'value' | 'paste' | 'keys' | 'argument';

export type SafeText = { ok: true; text: string } | { ok: false; code: string };

// C0 controls and DEL. C1 controls arrive as two UTF-8 bytes, which a UTF-8 terminal does not act on.
const CONTROL = /[\u0000-\u001f\u007f]/;
const CONTROL_EXCEPT_LAYOUT = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g;
const LAYOUT = /[\t\n\r]/g;
const CONTROL_EXCEPT_LINE_FEED = /[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/g;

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
    case 'argument':
      return {
        ok: true,
        text: text.replace(/\r\n?/g, '\n').replaceAll('\t', ' ').replace(CONTROL_EXCEPT_LINE_FEED, ''),
      };
  }
}

/** The text as one single-quoted shell word; a quote inside becomes '\'' (close, escaped quote, reopen). */
export function shellQuote(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

/**
 * Any text as one word of a command line: cleaned as an `argument`, then single-quoted, so neither
 * the line editor nor the shell's parser finds anything in it to act on (no expansion, no history
 * event, no end of the word).
 */
export function shellArgument(text: string): string {
  const safe = terminalSafeText(text, 'argument');
  return shellQuote(safe.ok ? safe.text : '');
}

/** The text as one bracketed paste, with nothing inside that could end it or act as a key. */
export function bracketedPaste(text: string): string {
  const safe = terminalSafeText(text, 'paste');
  return `${PASTE_START}${safe.ok ? safe.text : ''}${PASTE_END}`;
}
