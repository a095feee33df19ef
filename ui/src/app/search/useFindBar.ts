import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { TerminalWorkspaceHandle } from '../../terminal/workspaceHandle';

/** After the bar opens, its input gets the focus this much later. */
const FOCUS_DELAY_MS = 50;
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
  const input = useRef<HTMLInputElement>(null);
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

  const openWith = useCallback(
    (value: string) => {
      setText(value);
      setOpen(true);
      later(FOCUS_DELAY_MS, () => {
        input.current?.focus();
        input.current?.select();
      });
    },
    [later],
  );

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
    setOpen(false);
    setText('');
    setCount(null);
    workspace.current?.clearAllSearchHighlights();
    window.getSelection()?.removeAllRanges();
  }, [workspace]);

  return { open, text, count, input, openWith, type, step, recount, close, later };
}
