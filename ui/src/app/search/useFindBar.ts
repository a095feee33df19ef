import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { TerminalWorkspaceHandle } from '../../terminal/workspaceHandle';

/** After typing, the count is taken this much later. */
const COUNT_DELAY_MS = 50;

// Counting and stepping come with the palette's chunk: the bar opens only from the palette's results.
const finder = () => import('./overlays');

/**
 * The find bar's state, owned by the App root: it stays open across views and counts in the view
 * current at the moment of counting.
 */
export function useFindBar(view: string, main: RefObject<HTMLElement | null>, workspace: RefObject<TerminalWorkspaceHandle | null>) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [count, setCount] = useState<number | null>(null);
  const input = useRef<HTMLInputElement | null>(null);
  // Set by openWith until the bar's input is on screen with the new text: it then takes the focus
  // and runs what was to follow the opening.
  const opening = useRef<{ then?: () => void } | null>(null);
  const [openings, setOpenings] = useState(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const viewRef = useRef(view);
  viewRef.current = view;

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const context = useCallback(() => ({ view: viewRef.current, main: main.current, workspace: workspace.current }), [main, workspace]);
  const refocus = useCallback(() => input.current?.focus(), []);

  const recount = useCallback(
    (value: string) => {
      if (!value) setCount(null);
      else void finder().then(({ countInView }) => setCount(countInView(context(), value)));
    },
    [context],
  );
  const step = useCallback(
    (value: string, direction: 'next' | 'prev') => void finder().then(({ stepInView }) => stepInView(context(), value, direction, refocus)),
    [context, refocus],
  );

  const shown = useCallback(() => {
    const field = input.current;
    const pending = opening.current;
    if (!field || !pending) return;
    opening.current = null;
    field.focus();
    field.select();
    pending.then?.();
  }, []);
  // The bar says it is shown: its input mounts (the first opening), or a later opening has been
  // rendered into the input that is already there.
  const inputRef = useCallback(
    (field: HTMLInputElement | null) => {
      input.current = field;
      shown();
    },
    [shown],
  );
  useEffect(() => {
    if (openings > 0) shown();
  }, [openings, shown]);

  /** Opens the bar with `value`, focused and selected; `then` runs once the bar shows it. */
  const openWith = useCallback((value: string, then?: () => void) => {
    setText(value);
    setOpen(true);
    opening.current = { then };
    setOpenings((count) => count + 1);
  }, []);

  const type = useCallback(
    (value: string) => {
      setText(value);
      if (!value) {
        setCount(null);
        if (viewRef.current === 'terminal') workspace.current?.clearAllSearchHighlights();
        return;
      }
      if (viewRef.current === 'terminal') step(value, 'next');
      later(COUNT_DELAY_MS, () => recount(value));
    },
    [later, recount, step, workspace],
  );

  const close = useCallback(() => {
    opening.current = null;
    setOpen(false);
    setText('');
    setCount(null);
    workspace.current?.clearAllSearchHighlights();
    window.getSelection()?.removeAllRanges();
  }, [workspace]);

  return { open, text, count, inputRef, openWith, type, step, recount, close };
}
