import { Terminal } from '@xterm/xterm';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { syncScrollOncePerFrame, type FrameClock } from './scrollSync';
import { stubBrowserForXterm } from '../testing/xtermTestSupport';

beforeAll(stubBrowserForXterm);

const write = (terminal: Terminal, text: string) => new Promise<void>((resolve) => terminal.write(text, resolve));

/** Frames that run only when the test says so. */
function manualFrames() {
  const due = new Map<number, () => void>();
  let next = 1;
  const clock: FrameClock = {
    request: (callback) => {
      due.set(next, callback);
      return next++;
    },
    cancel: (handle) => void due.delete(handle),
  };
  const run = () => {
    const callbacks = [...due.values()];
    due.clear();
    for (const callback of callbacks) callback();
  };
  return { clock, run, pending: () => due.size };
}

type Viewport = { _sync(ydisp?: number): void };

function openTerminal() {
  const element = document.createElement('div');
  document.body.append(element);
  const terminal = new Terminal({ cols: 20, rows: 5, scrollback: 100 });
  terminal.open(element);
  const viewport = (terminal as unknown as { _core: { _viewport: Viewport } })._core._viewport;
  // The emulator's own update, on its prototype, counted.
  const sync = vi.spyOn(Object.getPrototypeOf(viewport) as Viewport, '_sync');
  return { element, terminal, viewport, sync };
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('scroll bar updated once a frame', () => {
  it('makes one update for a burst of lines, from where the buffer is when the frame comes', async () => {
    const { element, terminal, sync } = openTerminal();
    const frames = manualFrames();
    expect(syncScrollOncePerFrame(terminal, element, frames.clock)).toBeTypeOf('function');

    await write(terminal, Array.from({ length: 50 }, (_, i) => `line ${i}`).join('\r\n'));
    expect(sync).not.toHaveBeenCalled();
    expect(frames.pending()).toBe(1);

    frames.run();
    expect(sync).toHaveBeenCalledTimes(1);
    // Without an argument: the emulator takes the buffer's position at that moment.
    expect(sync.mock.calls[0]).toEqual([]);
    expect(terminal.buffer.active.viewportY).toBe(terminal.buffer.active.baseY);
    terminal.dispose();
  });

  it.each(['wheel', 'mousedown', 'touchstart'])('makes the update still due before the user scrolls (%s)', async (type) => {
    const { element, terminal, sync } = openTerminal();
    const frames = manualFrames();
    syncScrollOncePerFrame(terminal, element, frames.clock);
    await write(terminal, 'a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng');

    const reached: number[] = [];
    terminal.element!.addEventListener(type, () => reached.push(sync.mock.calls.length));
    terminal.element!.dispatchEvent(new Event(type, { bubbles: true }));
    // The emulator saw the event only after its scroll bar was up to date, and nothing is left due.
    expect(reached).toEqual([1]);
    expect(frames.pending()).toBe(0);
    terminal.dispose();
  });

  it("runs the emulator's own positioned update at once, after any update still due", async () => {
    const { element, terminal, viewport, sync } = openTerminal();
    const frames = manualFrames();
    syncScrollOncePerFrame(terminal, element, frames.clock);
    await write(terminal, '1\r\n2\r\n3\r\n4\r\n5\r\n6');
    viewport._sync(0);
    expect(sync.mock.calls).toEqual([[], [0]]);
    expect(frames.pending()).toBe(0);
    terminal.dispose();
  });

  it('undoes itself: nothing left due, the emulator updating on every line again', async () => {
    const { element, terminal, sync } = openTerminal();
    const frames = manualFrames();
    const undo = syncScrollOncePerFrame(terminal, element, frames.clock)!;
    await write(terminal, '1\r\n2\r\n3\r\n4\r\n5\r\n6');
    undo();
    expect(frames.pending()).toBe(0);
    await write(terminal, '\r\n7\r\n8');
    expect(sync).toHaveBeenCalledTimes(2);
    terminal.dispose();
  });

  it('leaves an emulator of another shape alone', () => {
    const element = document.createElement('div');
    expect(syncScrollOncePerFrame({} as Terminal, element)).toBeUndefined();
    expect(syncScrollOncePerFrame({ _core: { _viewport: {} } } as never, element)).toBeUndefined();
  });
});
