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
  if (view !== 'docs' || !main) return null;
  const field = main.querySelector<HTMLTextAreaElement>('[data-testid="view-docs"] textarea[data-testid="docs-textarea"]');
  return field && field.getClientRects().length > 0 ? field : null;
}

/** Elements whose text the user does not read as the view's: fields, and the find bar's own label. */
const NOT_VIEW_TEXT = 'textarea, input, select, script, style, template, [data-testid="slot-find-bar"]';

function shown(element: Element): boolean {
  if ((element as HTMLElement).hidden || element.matches(NOT_VIEW_TEXT)) return false;
  const style = getComputedStyle(element);
  return style.display !== 'none' && style.visibility !== 'hidden' && style.visibility !== 'collapse';
}

/** The text nodes the main area shows, in document order: hidden views and their rows left out. */
export function visibleTextNodes(main: HTMLElement): Text[] {
  const nodes: Text[] = [];
  const walker = document.createTreeWalker(main, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => {
      if (node.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
      return shown(node as Element) ? NodeFilter.FILTER_SKIP : NodeFilter.FILTER_REJECT;
    },
  });
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

interface Match {
  range: Range;
}

/** Every occurrence of `query` (ignoring case) in the shown text, also one spread over several nodes. */
function matchesIn(main: HTMLElement, query: string): Match[] {
  if (!query) return [];
  const nodes = visibleTextNodes(main);
  const starts: number[] = [];
  let joined = '';
  for (const node of nodes) {
    starts.push(joined.length);
    joined += node.data;
  }
  // The node and offset of a position in the joined text; an end position stays in the node it ends.
  const locate = (position: number, end: boolean): [Text, number] => {
    let index = 0;
    while (index + 1 < nodes.length && (end ? starts[index + 1] < position : starts[index + 1] <= position)) index++;
    return [nodes[index], position - starts[index]];
  };
  const haystack = joined.toLowerCase();
  const needle = query.toLowerCase();
  const matches: Match[] = [];
  for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + 1)) {
    const range = document.createRange();
    range.setStart(...locate(at, false));
    range.setEnd(...locate(at + needle.length, true));
    matches.push({ range });
  }
  return matches;
}

export function countInView(context: FindContext, text: string): number {
  if (context.view === 'terminal') return context.workspace?.getActiveTerminalMatchCount(text) ?? 0;
  const editor = editorOf(context);
  if (editor) return countOccurrences(editor.value, text);
  return context.main ? matchesIn(context.main, text).length : 0;
}

/** Selects the next or previous shown match after the current selection, wrapping at either end. */
export function stepInShownText(main: HTMLElement, text: string, direction: 'next' | 'prev'): boolean {
  const matches = matchesIn(main, text);
  if (matches.length === 0) return false;
  const selection = window.getSelection();
  const current = selection && selection.rangeCount > 0 && main.contains(selection.anchorNode) ? selection.getRangeAt(0) : null;
  let chosen: Match;
  if (direction === 'next') {
    // The first match that starts at or after the current selection's end.
    chosen = (current && matches.find(({ range }) => range.compareBoundaryPoints(Range.END_TO_START, current) >= 0)) || matches[0];
  } else {
    const before = current ? matches.filter(({ range }) => range.compareBoundaryPoints(Range.START_TO_START, current) < 0) : [];
    chosen = before.at(-1) ?? matches[matches.length - 1];
  }
  selection?.removeAllRanges();
  selection?.addRange(chosen.range);
  const holder = chosen.range.startContainer.parentElement;
  holder?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  return true;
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
  if (context.main && stepInShownText(context.main, text, direction)) refocus();
}
