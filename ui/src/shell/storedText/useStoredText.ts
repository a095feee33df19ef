import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { followStoredText } from './merge';

export interface StoredTextField {
  text: string;
  /** The user's change: shown at once and stored. */
  edit(next: string): void;
  /** The last change from elsewhere met lines the user had changed too; both versions were kept. */
  conflicted: boolean;
  dismissConflict(): void;
}

/**
 * A field's copy of stored text that follows changes made elsewhere. `write` must store the text at
 * once (the project store's edits do), so the next stored value is the field's own.
 */
export function useStoredText(stored: string, write: (text: string) => void): StoredTextField {
  const [text, setText] = useState(stored);
  const [conflicted, setConflicted] = useState(false);
  const agreed = useRef({ base: stored, mine: stored });
  const writer = useRef(write);
  writer.current = write;

  useLayoutEffect(() => {
    const state = agreed.current;
    const followed = followStoredText(state.base, state.mine, stored);
    if (!followed) {
      if (stored === state.mine) state.base = stored;
      return;
    }
    state.base = followed.writeBack ? followed.text : stored;
    state.mine = followed.text;
    setText(followed.text);
    if (followed.conflicted) setConflicted(true);
    if (followed.writeBack) writer.current(followed.text);
  }, [stored]);

  const edit = useCallback((next: string) => {
    // The text both agree on moves only once the store shows it.
    agreed.current.mine = next;
    setText(next);
    writer.current(next);
  }, []);
  const dismissConflict = useCallback(() => setConflicted(false), []);
  return { text, edit, conflicted, dismissConflict };
}
