import { describe, expect, it } from 'vitest';
import {
  applyFormat,
  fileReference,
  formatAction,
  insertReference,
  insertTranscript,
  previewText,
  type FormatAction,
  type TextState,
} from './formatActions';

/** A text state from a marked text: "[" and "]" around the selection, or one "|" for the caret. */
function marked(source: string): TextState {
  const caret = source.indexOf('|');
  if (caret >= 0) return { text: source.replace('|', ''), selectionStart: caret, selectionEnd: caret };
  const start = source.indexOf('[');
  const end = source.indexOf(']') - 1;
  return { text: source.replace('[', '').replace(']', ''), selectionStart: start, selectionEnd: end };
}

function show(state: TextState): string {
  const { text, selectionStart: s, selectionEnd: e } = state;
  if (s === e) return `${text.slice(0, s)}|${text.slice(s)}`;
  return `${text.slice(0, s)}[${text.slice(s, e)}]${text.slice(e)}`;
}

describe('formatting actions', () => {
  const cases: [FormatAction['id'], string, string][] = [
    // Wrap kind: a selection is wrapped and the caret goes after the suffix.
    ['bold', 'say [hello] now', 'say **hello**| now'],
    // Without a selection the default text is inserted and selected, ready to be typed over.
    ['bold', 'say | now', 'say **[text]** now'],
    ['italic', 'a [b] c', 'a _b_| c'],
    ['code', '|', '`[code]`'],
    ['codeblock', 'x\n|', 'x\n```\n[code]\n```'],
    ['codeblock', '[let a = 1;]', '```\nlet a = 1;\n```|'],
    ['link', 'see |', 'see [[text]](url)'],
    ['link', 'see [docs]', 'see [docs](url)|'],
    // Line kind: only the line holding the selection start changes; the caret follows the prefix.
    ['h1', 'first\nsec|ond', 'first\n# sec|ond'],
    ['h1', '|\nsecond', '# |\nsecond'],
    ['h1', 'first\n# sec|ond', 'first\nsec|ond'],
    ['h2', '# ti|tle', '## # ti|tle'],
    ['h3', 'ab[cd]ef', '### ab|cdef'],
    ['list', '- it|em', 'it|em'],
    ['checkbox', '- it|em', '- [ ] - it|em'],
    ['checkbox', 'one\n- [ ] t|wo', 'one\nt|wo'],
    // A caret inside the removed prefix stays on its own line.
    ['list', 'one\n|- two', 'one\n|two'],
  ];
  it.each(cases)('%s on %j gives %j', (id, before, after) => {
    expect(show(applyFormat(marked(before), formatAction(id)))).toBe(after);
  });
});

describe('file references', () => {
  it.each([
    ['.brindlewick/assets/1_shot.png', 'shot.png', '![shot](.brindlewick/assets/1_shot.png)'],
    ['.brindlewick/assets/2_a.b.JPG', 'a.b.JPG', '![a.b](.brindlewick/assets/2_a.b.JPG)'],
    ['.brindlewick/assets/3_brief.pdf', 'brief.pdf', '[brief.pdf](.brindlewick/assets/3_brief.pdf)'],
    ['.brindlewick/assets/4_Makefile', 'Makefile', '[Makefile](.brindlewick/assets/4_Makefile)'],
  ])('%s named %s', (path, name, reference) => {
    expect(fileReference(path, name)).toBe(reference);
  });

  it('go before the selection on a line of their own, or at the end in the preview mode', () => {
    expect(show(insertReference(marked('ab[cd]ef'), '[x](p)', true))).toBe('ab[x](p)\n|cdef');
    expect(insertReference(marked('ab|cd'), '[x](p)', false).text).toBe('abcd\n[x](p)\n');
  });
});

describe('the preview text', () => {
  it.each([
    ['# Plan\nbody', 'Plan', 'body'],
    ['#   Plan  \nbody', ' Plan', 'body'],
    ['# Plan', 'Plan', ''],
    ['# Plan\r\nbody', 'Plan', 'body'],
    ['# Other\nbody', 'Plan', '# Other\nbody'],
    ['## Plan\nbody', 'Plan', '## Plan\nbody'],
    ['#Plan\nbody', 'Plan', '#Plan\nbody'],
    ['intro\n# Plan', 'Plan', 'intro\n# Plan'],
  ])('of %j titled %j is %j', (content, title, shown) => {
    expect(previewText(content, title)).toBe(shown);
  });
});

describe('voice text at the caret', () => {
  it.each([
    ['|', 'hello', 'hello|'],
    ['note|', 'more', 'note more|'],
    ['note |', 'more', 'note more|'],
    ['a|b', 'X', 'a X|b'],
  ])('%j with %j', (before, transcript, after) => {
    expect(show(insertTranscript(marked(before), transcript))).toBe(after);
  });
});
