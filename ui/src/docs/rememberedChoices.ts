// Choices of the Docs view that last for the life of the window: a Docs view opened later (or the
// second one in a split pane) starts with the values last chosen in any Docs view of this window.
import { useCallback, useState } from 'react';
import type { FileSort } from './files/fileList';
import type { DocumentSort } from './list/documentList';

export interface RememberedChoices {
  tab: 'documents' | 'files';
  layout: 'list' | 'grid';
  width: number;
  documentSort: DocumentSort;
  fileSort: FileSort;
}

export const INITIAL_CHOICES: RememberedChoices = { tab: 'documents', layout: 'list', width: 250, documentSort: 'name', fileSort: 'date' };

export const MIN_LIST_WIDTH = 180;
export const MAX_LIST_WIDTH = 500;

let current = INITIAL_CHOICES;

export function rememberedChoices(): RememberedChoices {
  return current;
}

/** For tests: back to the values of a new window. */
export function forgetChoices(): void {
  current = INITIAL_CHOICES;
}

/**
 * One choice as this view holds it, starting from the value last chosen in this window. Each view
 * keeps its own value (the main and the split-pane Docs view may differ while both are shown);
 * a change is remembered for views opened later.
 */
export function useRememberedChoice<K extends keyof RememberedChoices>(
  key: K,
): [RememberedChoices[K], (value: RememberedChoices[K]) => void] {
  const [value, setValue] = useState(() => current[key]);
  const set = useCallback(
    (next: RememberedChoices[K]) => {
      current = { ...current, [key]: next };
      setValue(next);
    },
    [key],
  );
  return [value, set];
}

export const clampWidth = (width: number) => Math.min(MAX_LIST_WIDTH, Math.max(MIN_LIST_WIDTH, Math.round(width)));
