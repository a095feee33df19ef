import { useCallback, useLayoutEffect, useRef } from 'react';
import { followOffset, followStoredText } from '../../shell/storedText';

export interface FollowStoreOptions {
  /** The open document's stored text; undefined while none is open. */
  stored: string | undefined;
  /** The editor's text now. */
  current(): string;
  field(): HTMLTextAreaElement | null;
  /** Shows `text` in the editor (a step of its undo history). */
  take(text: string): void;
  /** Stores `text`: the merge kept something the stored text lacks. */
  writeBack(text: string): void;
  /** Both sides changed the same lines; both versions were kept. */
  conflicted(): void;
}

/**
 * Keeps the editor on the stored text of its document when it changes elsewhere, with the caret and
 * the scroll position where they were, as near as the new text allows. The text both last agreed on
 * is the one the store last showed equal to the editor's, so a change from elsewhere that reaches the
 * store before the editor's own is merged with it, not taken over it. Answers `agree`, which the
 * editor calls with the text of each document it opens.
 */
export function useFollowStore(options: FollowStoreOptions): (text: string) => void {
  const base = useRef<string | null>(null);
  const latest = useRef(options);
  latest.current = options;
  const restore = useRef<{ start: number; end: number; scrollTop: number } | null>(null);

  const agree = useCallback((text: string) => {
    base.current = text;
  }, []);

  const { stored } = options;
  useLayoutEffect(() => {
    const wanted = restore.current;
    const field = latest.current.field();
    if (wanted && field) {
      restore.current = null;
      field.setSelectionRange(wanted.start, wanted.end);
      field.scrollTop = wanted.scrollTop;
    }
  });

  useLayoutEffect(() => {
    if (stored === undefined || base.current === null) return;
    const { current, field, take, writeBack, conflicted } = latest.current;
    const mine = current();
    const followed = followStoredText(base.current, mine, stored);
    if (!followed) {
      if (stored === mine) base.current = stored;
      return;
    }
    const shown = field();
    if (shown) {
      restore.current = {
        start: followOffset(mine, followed.text, shown.selectionStart),
        end: followOffset(mine, followed.text, shown.selectionEnd),
        scrollTop: shown.scrollTop,
      };
    }
    base.current = followed.text;
    take(followed.text);
    if (followed.writeBack) writeBack(followed.text);
    if (followed.conflicted) conflicted();
  }, [stored]);

  return agree;
}
