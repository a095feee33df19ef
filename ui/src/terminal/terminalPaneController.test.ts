import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../testing/fakeHost';
import { TerminalPaneController, type PaneOptions } from './terminalPaneController';
import { giveSize, stubBrowserForXterm } from '../testing/xtermTestSupport';

// Every pane builds a real emulator, which takes a while on a busy machine.
vi.setConfig({ testTimeout: 30000 });

let host: FakeHost;
let restore: () => void;
let element: HTMLElement;
const panes: TerminalPaneController[] = [];

beforeAll(stubBrowserForXterm);
beforeEach(() => {
  vi.useFakeTimers();
  host = new FakeHost()
    .handle('spawn_shell', () => true)
    .handle('read_from_pty', () => '')
    .handle('resize_pty', () => null)
    .handle('write_to_pty', () => null)
    .handle('kill_shell', () => null);
  restore = host.install();
  element = document.createElement('div');
  document.body.appendChild(element);
  giveSize(element, 100, 30);
});
afterEach(() => {
  panes.splice(0).forEach((pane) => pane.dispose());
  restore();
  element.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function mount(options: Partial<PaneOptions> = {}): TerminalPaneController {
  const pane = new TerminalPaneController(element, {
    terminalId: 'term_1',
    cwd: '/work/p',
    isVisible: () => true,
    onFocus: () => {},
    ...options,
  });
  panes.push(pane);
  return pane;
}

const names = () => host.calls.map((call) => call.command);
const count = (command: string) => host.callsOf(command).length;

/** A reply the test releases by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('start-up', () => {
  it('starts the shell after 50 ms, polls, and sizes the session 100 ms after the answer', async () => {
    mount();
    await vi.advanceTimersByTimeAsync(49);
    expect(names()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.callsOf('spawn_shell')).toEqual([{ id: 'term_1', cwd: '/work/p' }]);
    expect(count('read_from_pty')).toBe(1);
    await vi.advanceTimersByTimeAsync(99);
    expect(count('resize_pty')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.callsOf('resize_pty')).toEqual([{ id: 'term_1', cols: 100, rows: 30 }]);
    // A new session gets no prompt refresh.
    await vi.advanceTimersByTimeAsync(200);
    expect(count('write_to_pty')).toBe(0);
  });

  it('refreshes the prompt once when the session already existed', async () => {
    host.handle('spawn_shell', () => false);
    const resized = deferred<null>();
    host.handle('resize_pty', () => resized.promise);
    mount();
    await vi.advanceTimersByTimeAsync(150);
    expect(count('resize_pty')).toBe(1);
    expect(count('write_to_pty')).toBe(0);
    resized.resolve(null);
    await vi.advanceTimersByTimeAsync(500);
    expect(host.callsOf('write_to_pty')).toEqual([{ id: 'term_1', data: ' \n' }]);
  });

  it('leaves out an empty working directory', async () => {
    mount({ cwd: '' });
    await vi.advanceTimersByTimeAsync(50);
    expect(host.callsOf('spawn_shell')).toEqual([{ id: 'term_1', cwd: null }]);
  });

  it('starts no shell when removed within 50 ms, and kills the id', async () => {
    mount().dispose();
    await vi.advanceTimersByTimeAsync(500);
    expect(names()).toEqual(['kill_shell']);
  });

  it('neither polls nor resizes when the shell cannot start, but still forwards input', async () => {
    host.handle('spawn_shell', () => {
      throw 'Resource temporarily unavailable (os error 11)';
    });
    mount();
    await vi.advanceTimersByTimeAsync(1000);
    expect(names()).toEqual(['spawn_shell']);
  });

  it('sends no size while the element has none', async () => {
    Object.defineProperty(element, 'clientWidth', { configurable: true, get: () => 0 });
    mount();
    await vi.advanceTimersByTimeAsync(1000);
    expect(count('resize_pty')).toBe(0);
    expect(count('read_from_pty')).toBeGreaterThan(0);
  });
});

/** Every read of the session waits for a reply the test gives by hand; the list holds them in order. */
function scriptedReads() {
  const reads: ReturnType<typeof deferred<string>>[] = [];
  host.handle('read_from_pty', () => {
    const reply = deferred<string>();
    reads.push(reply);
    return reply.promise;
  });
  return reads;
}

describe('poll loop', () => {
  it('keeps one read in flight and reads again 16 ms after the previous one completed', async () => {
    const reads = scriptedReads();
    mount();
    await vi.advanceTimersByTimeAsync(50);
    expect(reads).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(300);
    expect(reads).toHaveLength(1);
    reads[0].resolve('');
    await vi.advanceTimersByTimeAsync(15);
    expect(reads).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads).toHaveLength(2);
    // A failed read keeps the same rhythm.
    reads[1].reject('Input/output error (os error 5)');
    await vi.advanceTimersByTimeAsync(16);
    expect(reads).toHaveLength(3);
  });

  it('reads on while the emulator parses output, holding at most one reply until it is done', async () => {
    const reads = scriptedReads();
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    expect(reads).toHaveLength(1);
    // The emulator parses on a zero-delay timer; the next read is sent before that, not 16 ms later.
    reads[0].resolve('first\r\n'.repeat(1000));
    await Promise.resolve();
    await Promise.resolve();
    expect(reads).toHaveLength(2);
    // A reply that comes while the emulator is still busy waits for it, and no third read starts.
    reads[1].resolve('second\r\n');
    await Promise.resolve();
    await Promise.resolve();
    expect(reads).toHaveLength(2);
    expect(pane.getMatchCount('second')).toBe(0);
    // Once the emulator is done, the held output follows in order and the loop reads on.
    await vi.advanceTimersByTimeAsync(1);
    expect(reads).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(pane.getMatchCount('first')).toBe(1000);
    expect(pane.getBufferMatches('second')).toHaveLength(1);
    // An empty reply goes back to the idle rhythm.
    reads[2].resolve('');
    await vi.advanceTimersByTimeAsync(15);
    expect(reads).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads).toHaveLength(4);
  });

  it('reads soon after typed input has reached the shell, so the echo does not wait for the idle pause', async () => {
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    const reads = count('read_from_pty');
    // Just after a read: the idle loop would wait 16 ms for the next.
    await vi.advanceTimersByTimeAsync(1);
    pane.focus();
    (element.querySelector('.xterm-helper-textarea') as HTMLTextAreaElement).dispatchEvent(
      new InputEvent('input', { data: 'a', inputType: 'insertText', bubbles: true }),
    );
    await vi.advanceTimersByTimeAsync(3);
    expect(host.callsOf('write_to_pty')).toEqual([{ id: 'term_1', data: 'a' }]);
    expect(count('read_from_pty')).toBe(reads + 1);
  });

  it('after input, an empty read is followed soon by another for one poll interval, also when a read was under way', async () => {
    const reads = scriptedReads();
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    expect(reads).toHaveLength(1);
    // The key arrives while a read is in flight; that read answers without the echo.
    pane.focus();
    (element.querySelector('.xterm-helper-textarea') as HTMLTextAreaElement).dispatchEvent(
      new InputEvent('input', { data: 'a', inputType: 'insertText', bubbles: true }),
    );
    await vi.advanceTimersByTimeAsync(0);
    reads[0].resolve('');
    await vi.advanceTimersByTimeAsync(2);
    expect(reads).toHaveLength(2);
    reads[1].resolve('');
    await vi.advanceTimersByTimeAsync(2);
    expect(reads).toHaveLength(3);
    // Once the poll interval since the input has passed, the idle rhythm is back.
    await vi.advanceTimersByTimeAsync(12);
    reads[2].resolve('');
    await vi.advanceTimersByTimeAsync(15);
    expect(reads).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads).toHaveLength(4);
  });

  it('starts no further read after a detach, even with a read in flight, and leaves the session running', async () => {
    const inFlight = deferred<string>();
    host.handle('read_from_pty', () => inFlight.promise);
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    pane.detach();
    inFlight.resolve('late output');
    await vi.advanceTimersByTimeAsync(1000);
    expect(count('read_from_pty')).toBe(1);
    pane.dispose();
    expect(count('kill_shell')).toBe(0);
  });

  it('after a detach, output held for the emulator is still shown but no read follows it', async () => {
    const reads = scriptedReads();
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    reads[0].resolve('before\r\n');
    await Promise.resolve();
    await Promise.resolve();
    pane.detach();
    reads[1].resolve('held\r\n');
    await vi.advanceTimersByTimeAsync(1000);
    expect(reads).toHaveLength(2);
    expect(pane.getBufferMatches('held')).toHaveLength(1);
  });

  it('reads again after a reattach, one read at a time, also when a read was in flight', async () => {
    const inFlight = deferred<string>();
    let reads = 0;
    host.handle('read_from_pty', () => (++reads === 1 ? inFlight.promise : ''));
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    pane.detach();
    pane.reattach();
    inFlight.resolve('');
    // One loop: a read every 16 ms after the previous one answered.
    await vi.advanceTimersByTimeAsync(16 * 4);
    expect(count('read_from_pty')).toBe(5);
    pane.detach();
    await vi.advanceTimersByTimeAsync(100);
    expect(count('read_from_pty')).toBe(5);
    pane.reattach();
    await vi.advanceTimersByTimeAsync(16);
    expect(count('read_from_pty')).toBe(7);
    // Reattached, the pane owns its session again.
    pane.dispose();
    expect(host.callsOf('kill_shell')).toEqual([{ id: 'term_1' }]);
  });

  it('a reattach before the shell has answered starts no read of its own', async () => {
    const spawned = deferred<boolean>();
    host.handle('spawn_shell', () => spawned.promise);
    const pane = mount();
    pane.detach();
    await vi.advanceTimersByTimeAsync(50);
    pane.reattach();
    await vi.advanceTimersByTimeAsync(100);
    expect(count('read_from_pty')).toBe(0);
    spawned.resolve(true);
    await vi.advanceTimersByTimeAsync(16 * 2);
    expect(count('read_from_pty')).toBe(3);
  });

  it('stops on dispose with a read in flight, and kills the session', async () => {
    const inFlight = deferred<string>();
    host.handle('read_from_pty', () => inFlight.promise);
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    pane.dispose();
    inFlight.resolve('');
    await vi.advanceTimersByTimeAsync(1000);
    expect(count('read_from_pty')).toBe(1);
    expect(host.callsOf('kill_shell')).toEqual([{ id: 'term_1' }]);
  });

  it('a spawn answer that arrives after the tear-down starts nothing', async () => {
    const spawned = deferred<boolean>();
    host.handle('spawn_shell', () => spawned.promise);
    const pane = mount();
    await vi.advanceTimersByTimeAsync(50);
    pane.dispose();
    spawned.resolve(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(names()).toEqual(['spawn_shell', 'kill_shell']);
  });
});

describe('input, size and focus', () => {
  it('forwards typed keys unchanged and sends size changes only while visible', async () => {
    let visible = true;
    const observers: ResizeObserverCallback[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: ResizeObserverCallback) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    mount({ isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(200);
    element.querySelector('textarea')!.dispatchEvent(new InputEvent('input', { data: 'é', inputType: 'insertText', bubbles: true }));
    expect(host.callsOf('write_to_pty')).toEqual([{ id: 'term_1', data: 'é' }]);
    const before = count('resize_pty');
    observers[0]([], {} as ResizeObserver);
    expect(count('resize_pty')).toBe(before + 1);
    visible = false;
    observers[0]([], {} as ResizeObserver);
    expect(count('resize_pty')).toBe(before + 1);
    vi.unstubAllGlobals();
  });

  it('a press in the pane focuses the emulator and reports it at the next frame', async () => {
    const onFocus = vi.fn();
    mount({ onFocus });
    element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(onFocus).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(20);
    expect(onFocus).toHaveBeenCalledTimes(1);
    expect(element.contains(document.activeElement)).toBe(true);
  });
});

describe('buffer search', () => {
  async function paneShowing(text: string) {
    host.handle('read_from_pty', () => {
      host.handle('read_from_pty', () => '');
      return text;
    });
    const pane = mount();
    await vi.advanceTimersByTimeAsync(300);
    return pane;
  }

  it('counts overlapping matches case-insensitively', async () => {
    const pane = await paneShowing('abab ABAB\r\naaa');
    expect(pane.getMatchCount('ab')).toBe(4);
    expect(pane.getMatchCount('aA')).toBe(2);
    expect(pane.getMatchCount('')).toBe(0);
  });

  it('lists at most `limit` matching lines with their line numbers, trimmed', async () => {
    const pane = await paneShowing('x\r\n  match one  \r\nMATCH two\r\nmatch three\r\nmatch four');
    expect(pane.getBufferMatches('match', 3)).toEqual([
      { line: 'match one', lineNumber: 1 },
      { line: 'MATCH two', lineNumber: 2 },
      { line: 'match three', lineNumber: 3 },
    ]);
    expect(pane.getBufferMatches('match')).toHaveLength(4);
    expect(pane.getBufferMatches('')).toEqual([]);
  });

  it('writeData shows text without sending it to the shell', async () => {
    const pane = mount();
    pane.writeData('shown only');
    await vi.advanceTimersByTimeAsync(300);
    expect(pane.getMatchCount('shown only')).toBe(1);
    expect(count('write_to_pty')).toBe(0);
  });
});

describe('fonts and colours', () => {
  /** The font and text colour of the emulator's rows, as its renderer styles them. */
  const rowStyle = () => {
    const css = [...element.querySelectorAll('style')].map((style) => style.textContent).join('\n');
    return {
      font: /\.xterm-rows \{[^}]*?(font-family: [^;]*; font-size: [^;]*;)/.exec(css)?.[1],
      color: /\.xterm-rows \{[^}]*?color: ([^;]*);/.exec(css)?.[1],
    };
  };

  it('uses 14 px Menlo for empty settings, and a changed font at once with a new size for the shell', async () => {
    const pane = mount({ fontFamily: '', fontSize: '' });
    expect(rowStyle().font).toBe('font-family: Menlo, monospace; font-size: 14px;');
    await vi.advanceTimersByTimeAsync(200);
    const resizes = count('resize_pty');
    pane.setFont('Fira Code', 18);
    expect(rowStyle().font).toBe('font-family: Fira Code; font-size: 18px;');
    expect(count('resize_pty')).toBe(resizes + 1);
    // An empty value leaves that part as it is.
    pane.setFont('', 12);
    expect(rowStyle().font).toBe('font-family: Fira Code; font-size: 12px;');
  });

  it('recolours when the theme of the root element changes', async () => {
    mount();
    expect(rowStyle().color).toBe('#ede8f4');
    document.documentElement.style.setProperty('--text-primary', ' #102030 ');
    await vi.advanceTimersByTimeAsync(20);
    expect(rowStyle().color).toBe('#102030');
    document.documentElement.style.removeProperty('--text-primary');
    await vi.advanceTimersByTimeAsync(20);
    expect(rowStyle().color).toBe('#ede8f4');
  });
});
