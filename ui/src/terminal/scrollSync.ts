// The emulator (@xterm/xterm 6.0) brings its scroll bar up to date synchronously every time the
// buffer scrolls, which under output is every line: each update builds a new scroll state, a
// scroll event and the objects around them, several hundred bytes of garbage for a line of a few
// bytes. Nothing is drawn between two lines of one frame, so the scroll bar is brought up to date
// once a frame instead, with the buffer's position at that moment. Before the user's own scrolling
// (wheel, scroll bar, touch) reaches the emulator, an update still due is made, so the user always
// scrolls from where the scroll bar shows.
import type { Terminal } from '@xterm/xterm';

/** The part of the emulator's internal viewport that is replaced here. */
interface EmulatorViewport {
  _sync(ydisp?: number): void;
}

export interface FrameClock {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const browserFrames: FrameClock = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

function isViewport(value: unknown): value is EmulatorViewport {
  return typeof value === 'object' && value !== null && typeof (value as Partial<EmulatorViewport>)._sync === 'function';
}

const USER_SCROLLING = ['wheel', 'mousedown', 'touchstart'] as const;

/**
 * Makes the opened `terminal`'s scroll bar follow the buffer once a frame. `element` is where the
 * terminal was opened. Returns what undoes it, or nothing when the emulator does not have the
 * expected shape (another version), which is then left as it is.
 */
export function syncScrollOncePerFrame(
  terminal: Terminal,
  element: HTMLElement,
  frames: FrameClock = browserFrames,
): (() => void) | undefined {
  const viewport = (terminal as unknown as { _core?: { _viewport?: unknown } })._core?._viewport;
  if (!isViewport(viewport)) return undefined;
  if (Object.prototype.hasOwnProperty.call(viewport, '_sync')) return undefined;
  const sync = viewport._sync;
  let due: number | undefined;

  const update = () => {
    due = undefined;
    sync.call(viewport);
  };
  const flush = () => {
    if (due === undefined) return;
    frames.cancel(due);
    update();
  };
  viewport._sync = function (...args: [number?]) {
    // The buffer's scroll event calls without an argument; the emulator's own queued update (after
    // a resize or a buffer switch) passes the position it wants and runs as it always did.
    if (args.length === 0) {
      due ??= frames.request(update);
      return;
    }
    flush();
    sync.apply(viewport, args);
  };
  for (const type of USER_SCROLLING) element.addEventListener(type, flush, { capture: true, passive: true });

  return () => {
    for (const type of USER_SCROLLING) element.removeEventListener(type, flush, { capture: true });
    if (due !== undefined) frames.cancel(due);
    due = undefined;
    delete (viewport as Partial<EmulatorViewport>)._sync;
  };
}
