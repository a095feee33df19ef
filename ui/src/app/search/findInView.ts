// Counting and stepping through the find bar's text in whatever the main area shows.
import type { TerminalWorkspaceHandle } from '../../terminal/workspaceHandle';
import { countOccurrences, findOccurrence, scrollForMatch } from './searchLogic';

export interface FindContext {
  view: string;
  /** The main area of the window. */
  main: HTMLElement | null;
  workspace: TerminalWorkspaceHandle | null;
}

/** The Docs view's editor text area, when the current view shows one. */
function editorOf({ view, main }: FindContext): HTMLTextAreaElement | null {
  if (view !== 'notes' || !main) return null;
  const field = main.querySelector<HTMLTextAreaElement>('[data-testid="view-notes"] textarea[data-testid="docs-textarea"]');
  return field && field.getClientRects().length > 0 ? field : null;
}

export function countInView(context: FindContext, text: string): number {
  if (context.view === 'terminal') return context.workspace?.getActiveTerminalMatchCount(text) ?? 0;
  const editor = editorOf(context);
  if (editor) return countOccurrences(editor.value, text);
  return countOccurrences(context.main?.textContent ?? '', text);
}

const MIRRORED_STYLES = [
  'width',
  'fontFamily',
  'fontSize',
  'fontWeight',
  'fontStyle',
  'letterSpacing',
  'lineHeight',
  'paddingTop',
  'paddingRight',
  'paddingBottom',
  'paddingLeft',
  'borderTopWidth',
  'borderRightWidth',
  'borderBottomWidth',
  'borderLeftWidth',
  'borderStyle',
  'boxSizing',
  'tabSize',
] as const;

/** The height the text before `offset` takes in the field, measured in an invisible copy of it. */
function heightBefore(field: HTMLTextAreaElement, offset: number): number {
  const mirror = document.createElement('div');
  const style = getComputedStyle(field);
  for (const name of MIRRORED_STYLES) mirror.style[name] = style[name];
  mirror.style.position = 'absolute';
  mirror.style.visibility = 'hidden';
  mirror.style.top = '0';
  mirror.style.left = '-10000px';
  mirror.style.height = 'auto';
  mirror.style.whiteSpace = 'pre-wrap';
  mirror.style.overflowWrap = 'break-word';
  mirror.textContent = field.value.slice(0, offset);
  document.body.appendChild(mirror);
  const height = mirror.scrollHeight;
  mirror.remove();
  return height;
}

export function stepInEditor(field: HTMLTextAreaElement, text: string, direction: 'next' | 'prev'): boolean {
  const at = findOccurrence(field.value, text, field.selectionStart, field.selectionEnd, direction);
  if (at === -1) return false;
  field.focus();
  field.setSelectionRange(at, at + text.length);
  field.scrollTop = scrollForMatch(heightBefore(field, at), field.clientHeight);
  return true;
}

/** Moves to the next or previous match; `refocus` gives the find bar its focus back afterwards. */
export function stepInView(context: FindContext, text: string, direction: 'next' | 'prev', refocus: () => void): void {
  if (!text) return;
  if (context.view === 'terminal') {
    context.workspace?.searchActiveTerminal(text, direction);
    setTimeout(refocus, 20);
    return;
  }
  const editor = editorOf(context);
  if (editor) {
    stepInEditor(editor, text, direction);
    return;
  }
  // The page's own find: case-insensitive, backwards for "prev".
  const find = (window as unknown as { find?: (...args: unknown[]) => boolean }).find;
  find?.call(window, text, false, direction === 'prev', true);
}
