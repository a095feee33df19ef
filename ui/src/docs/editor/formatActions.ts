// The Markdown editor's formatting actions and the references it inserts for imported files, as
// plain text operations on a text and its selection, so they are tested without a text field.

import { extensionOf, isImageExtension } from '../../lib/fileTypes';

export type FormatKind = 'wrap' | 'line';

export interface FormatAction {
  id: 'bold' | 'italic' | 'h1' | 'h2' | 'h3' | 'code' | 'codeblock' | 'list' | 'checkbox' | 'link';
  prefix: string;
  suffix: string;
  /** Inserted between prefix and suffix when nothing is selected (wrap kind only). */
  defaultText: string;
}

export const FORMAT_ACTIONS: readonly FormatAction[] = [
  { id: 'bold', prefix: '**', suffix: '**', defaultText: 'text' },
  { id: 'italic', prefix: '_', suffix: '_', defaultText: 'text' },
  { id: 'h1', prefix: '# ', suffix: '', defaultText: '' },
  { id: 'h2', prefix: '## ', suffix: '', defaultText: '' },
  { id: 'h3', prefix: '### ', suffix: '', defaultText: '' },
  { id: 'code', prefix: '`', suffix: '`', defaultText: 'code' },
  { id: 'codeblock', prefix: '```\n', suffix: '\n```', defaultText: 'code' },
  { id: 'list', prefix: '- ', suffix: '', defaultText: '' },
  { id: 'checkbox', prefix: '- [ ] ', suffix: '', defaultText: '' },
  { id: 'link', prefix: '[', suffix: '](url)', defaultText: 'text' },
];

export function formatAction(id: FormatAction['id']): FormatAction {
  return FORMAT_ACTIONS.find((action) => action.id === id)!;
}

/** Line actions are those without a suffix whose prefix starts a heading or a list item. */
export function kindOf(action: FormatAction): FormatKind {
  return action.suffix === '' && (action.prefix.startsWith('#') || action.prefix.startsWith('-')) ? 'line' : 'wrap';
}

/** A text with its selection (start = end for a caret). */
export interface TextState {
  text: string;
  selectionStart: number;
  selectionEnd: number;
}

export function applyFormat(state: TextState, action: FormatAction): TextState {
  const { text } = state;
  const start = Math.min(state.selectionStart, state.selectionEnd);
  const end = Math.max(state.selectionStart, state.selectionEnd);
  const { prefix, suffix } = action;

  if (kindOf(action) === 'line') {
    // lastIndexOf treats a negative start as 0 and would find a line break at the very start.
    const lineStart = start === 0 ? 0 : text.lastIndexOf('\n', start - 1) + 1;
    if (text.startsWith(prefix, lineStart)) {
      // A caret inside the removed prefix stays at the line start instead of moving into the line above.
      const caret = Math.max(lineStart, start - prefix.length);
      return { text: text.slice(0, lineStart) + text.slice(lineStart + prefix.length), selectionStart: caret, selectionEnd: caret };
    }
    const caret = start + prefix.length;
    return { text: text.slice(0, lineStart) + prefix + text.slice(lineStart), selectionStart: caret, selectionEnd: caret };
  }

  if (start !== end) {
    const wrapped = prefix + text.slice(start, end) + suffix;
    const caret = start + wrapped.length;
    return { text: text.slice(0, start) + wrapped + text.slice(end), selectionStart: caret, selectionEnd: caret };
  }
  const inserted = prefix + action.defaultText + suffix;
  const selectionStart = start + prefix.length;
  return {
    text: text.slice(0, start) + inserted + text.slice(start),
    selectionStart,
    selectionEnd: selectionStart + action.defaultText.length,
  };
}

/** The editor's reference to an imported file: images by their name without extension. */
export function fileReference(path: string, name: string): string {
  if (isImageExtension(extensionOf(name))) {
    const dot = name.lastIndexOf('.');
    return `![${name.slice(0, dot)}](${path})`;
  }
  return `[${name}](${path})`;
}

/**
 * Inserts a reference: at the start of the selection, followed by a line break, while the text
 * field is shown; appended on its own line in the preview mode, where there is no caret.
 */
export function insertReference(state: TextState, reference: string, textFieldShown: boolean): TextState {
  if (!textFieldShown) {
    const text = `${state.text}\n${reference}\n`;
    return { text, selectionStart: text.length, selectionEnd: text.length };
  }
  const at = Math.min(state.selectionStart, state.selectionEnd);
  const inserted = `${reference}\n`;
  const caret = at + inserted.length;
  return { text: state.text.slice(0, at) + inserted + state.text.slice(at), selectionStart: caret, selectionEnd: caret };
}

/**
 * The text the preview shows: a first line that is a level-1 heading repeating the title is left
 * out with its line break, since the editor header shows the title already.
 */
export function previewText(content: string, title: string): string {
  const match = /^#[ \t]+([^\n]*)(\n|$)/.exec(content);
  if (!match || match[1].replace(/\r$/, '').trim() !== title.trim()) return content;
  return content.slice(match[0].length);
}

/**
 * Voice text at the caret: a space goes before it when the text before the caret is not empty
 * and does not already end with one.
 */
export function insertTranscript(state: TextState, transcript: string): TextState {
  const at = Math.min(state.selectionStart, state.selectionEnd);
  const before = state.text.slice(0, at);
  const inserted = before !== '' && !before.endsWith(' ') ? ` ${transcript}` : transcript;
  const caret = at + inserted.length;
  return { text: before + inserted + state.text.slice(at), selectionStart: caret, selectionEnd: caret };
}
