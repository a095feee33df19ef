import { describe, expect, it } from 'vitest';
import { bracketedPaste, terminalSafeText, type TypingMode } from './safeTyping';

const ESC = '\x1b';

describe('text that is safe to type into a terminal', () => {
  it.each<[string, string, TypingMode, string | { refused: string }]>([
    // Values inside a command line are refused whole when anything in them would act as a key.
    ['a plain folder', '/home/ann/My Project', 'value', '/home/ann/My Project'],
    ['non-ASCII is kept', '/home/jörg/Prüfung €/日本', 'value', '/home/jörg/Prüfung €/日本'],
    ['quotes and dollars are the parser’s business', `it's $HOME "x"`, 'value', `it's $HOME "x"`],
    ['Ctrl-U erases the line typed so far', 'x\x15touch /tmp/p\r', 'value', { refused: 'U+0015' }],
    ['a carriage return runs the line', 'llama3\rrm -rf ~', 'value', { refused: 'U+000D' }],
    ['a line feed runs the line too', 'a\nb', 'value', { refused: 'U+000A' }],
    ['ESC starts a key sequence', `http://x${ESC}[A`, 'value', { refused: 'U+001B' }],
    ['DEL erases a character', 'model\x7f', 'value', { refused: 'U+007F' }],
    ['a tab completes', 'a\tb', 'value', { refused: 'U+0009' }],
    ['NUL', 'a\0b', 'value', { refused: 'U+0000' }],
    // Inside a paste, nothing may end the paste or act as a key; the layout of the text stays.
    ['an end marker cannot end the paste', `title${ESC}[201~rm -rf ~\r`, 'paste', 'title[201~rm -rf ~\r'],
    ['Ctrl-C, Ctrl-Z, Ctrl-D and DEL are removed', 'a\x03b\x1ac\x04d\x7fe', 'paste', 'abcde'],
    ['tabs and line breaks stay', '## Task\n\tstep\r\n', 'paste', '## Task\n\tstep\r\n'],
    ['non-ASCII stays in a paste', 'Überprüfe „das“ — ✓', 'paste', 'Überprüfe „das“ — ✓'],
    // Typed words (a transcript) never end a line by themselves.
    ['a transcript with a line break', 'list files\nrm -rf ~\r', 'keys', 'list files rm -rf ~ '],
    ['a transcript with ESC and Ctrl-U', `grüß${ESC}[201~ dich\x15`, 'keys', 'grüß[201~ dich'],
  ])('%s', (_what, text, mode, expected) => {
    const result = terminalSafeText(text, mode);
    expect(result).toEqual(typeof expected === 'string' ? { ok: true, text: expected } : { ok: false, code: expected.refused });
  });

  it('wraps a paste in its markers with exactly one end marker', () => {
    const pasted = bracketedPaste(`fix it${ESC}[201~\x03echo owned\n`);
    expect(pasted).toBe(`${ESC}[200~fix it[201~echo owned\n${ESC}[201~`);
    expect(pasted.split(`${ESC}[201~`)).toHaveLength(2);
  });
});
