// One terminal pane's emulator bound to its host session. The controller owns everything the pane
// starts — the emulator and its add-ons, the observers, the listeners, the start-up timers and the
// poll loop — and `dispose` ends all of it in one go.
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { SerializeAddon } from '@xterm/addon-serialize';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { Terminal } from '@xterm/xterm';
import { killShell, readFromPty, resizePty, spawnShell, writeToPty } from '../lib/commands';
import { openUrl } from '../lib/opener';
import { bufferMatches, countMatches, type BufferMatch } from './bufferSearch';
import { searchDecorations, terminalTheme } from './emulatorTheme';
import { pageOutput, type OutputFeed, type OutputScheduler } from './outputScheduler';
import { recycleScrollbackLines } from './scrollbackRecycling';
import { syncScrollOncePerFrame } from './scrollSync';
import { serializeOutput } from './sessionSnapshot';
import { redrawSelectionOnlyWhenShown } from './selectionRedraw';

/** Delay before the shell is started, so that the element has its final size. */
export const SPAWN_DELAY_MS = 50;
/** Delay between the shell's answer and the first resize. */
export const FIRST_RESIZE_DELAY_MS = 100;
/** Pause between a read that found nothing (or failed) and the next one. */
export const POLL_INTERVAL_MS = 16;
/**
 * After the user's input has reached the shell, the next read comes this soon, to show the echo; so do
 * the reads after an empty one for one poll interval, since the echo may come a moment after the write
 * (a shell has to be scheduled to echo), or after a read that was already under way.
 */
export const ECHO_READ_DELAY_MS = 2;

export const DEFAULT_FONT_FAMILY = 'Menlo, monospace';
export const DEFAULT_FONT_SIZE = 14;

/** An empty setting ("", 0, null) means the default. */
export type FontSetting = string | number | null | undefined;

export interface PaneOptions {
  terminalId: string;
  cwd?: string | null;
  fontFamily?: FontSetting;
  fontSize?: FontSetting;
  /** Whether the pane is shown right now (read on every size change). */
  isVisible(): boolean;
  /** Runs when the user presses a mouse button in the pane. */
  onFocus(): void;
  /** Where output waits for the emulator; the page's shared scheduler unless given. */
  output?: OutputScheduler;
  /** Runs once, when the session's first output arrives: its shell runs and has read its start-up files. */
  onReady?(): void;
  /** Shown before the shell's first output (a restored tab's earlier output); only the emulator sees it. */
  prelude?: string;
}

const ignore = () => {};

function fontSizeOf(setting: FontSetting): number | undefined {
  const size = typeof setting === 'string' ? Number.parseFloat(setting) : setting;
  return typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : undefined;
}

function fontFamilyOf(setting: FontSetting): string | undefined {
  return typeof setting === 'string' && setting.trim() ? setting : undefined;
}

export class TerminalPaneController {
  private readonly terminal: Terminal;
  private readonly fitAddon = new FitAddon();
  private readonly searchAddon = new SearchAddon();
  private readonly serializeAddon = new SerializeAddon();
  /** Counts the writes the emulator has taken, so a saver can tell whether the output changed. */
  private writes = 0;
  private readonly output: OutputFeed;
  private readonly disposers: (() => void)[] = [];
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly frames = new Set<number>();
  private pollTimer: ReturnType<typeof setTimeout> | undefined;
  /** Whether the shell has answered, so that reads may run. */
  private polling = false;
  /** A read is in flight: no second one may start. */
  private reading = false;
  /** The emulator is parsing output it was given. */
  private parsing = false;
  /** Output read while the emulator was still parsing; the next read waits until the emulator takes it. */
  private held: string | undefined;
  /** When the user's last input reached the shell (ms since the epoch). */
  private inputAt = -Infinity;
  private disposed = false;
  private detached = false;
  private answered = false;

  constructor(
    private readonly element: HTMLElement,
    private readonly options: PaneOptions,
  ) {
    const { terminalId } = options;
    this.terminal = new Terminal({
      cursorBlink: true,
      fontSize: fontSizeOf(options.fontSize) ?? DEFAULT_FONT_SIZE,
      fontFamily: fontFamilyOf(options.fontFamily) ?? DEFAULT_FONT_FAMILY,
      scrollback: 5000,
      allowProposedApi: true,
      theme: terminalTheme(),
    });
    recycleScrollbackLines(this.terminal);
    this.disposers.push(() => this.terminal.dispose());
    this.terminal.loadAddon(this.fitAddon);
    this.terminal.loadAddon(new WebLinksAddon((_event, uri) => void openUrl(uri).catch(ignore)));
    this.terminal.loadAddon(new Unicode11Addon());
    this.terminal.loadAddon(this.searchAddon);
    this.terminal.loadAddon(this.serializeAddon);
    const writes = this.terminal.onWriteParsed(() => (this.writes += 1));
    this.disposers.push(() => writes.dispose());
    this.terminal.unicode.activeVersion = '11';
    this.terminal.open(element);
    const scrollSync = syncScrollOncePerFrame(this.terminal, element);
    if (scrollSync) this.disposers.push(scrollSync);
    const selectionRedraw = redrawSelectionOnlyWhenShown(this.terminal);
    if (selectionRedraw) this.disposers.push(selectionRedraw);
    this.fitToElement();
    if (options.prelude) this.terminal.write(options.prelude);
    this.output = (options.output ?? pageOutput).feed({
      write: (text, parsed) => this.terminal.write(text, parsed),
      isVisible: () => this.options.isVisible(),
    });
    this.disposers.push(() => this.output.dispose());

    const onMouseDown = () =>
      this.nextFrame(() => {
        this.terminal.focus();
        this.options.onFocus();
      });
    element.addEventListener('mousedown', onMouseDown);
    this.disposers.push(() => element.removeEventListener('mousedown', onMouseDown));

    const input = this.terminal.onData((data) => void writeToPty(terminalId, data).then(this.readSoon, ignore));
    this.disposers.push(() => input.dispose());

    if (typeof ResizeObserver !== 'undefined') {
      const sizes = new ResizeObserver(() => {
        if (this.options.isVisible()) this.resizeToElement();
      });
      sizes.observe(element);
      this.disposers.push(() => sizes.disconnect());
    }

    const themes = new MutationObserver(() => {
      this.terminal.options.theme = terminalTheme();
    });
    themes.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'style'] });
    this.disposers.push(() => themes.disconnect());

    this.after(SPAWN_DELAY_MS, () => this.start());
  }

  private get stopped(): boolean {
    return this.disposed || this.detached;
  }

  private start(): void {
    const { terminalId, cwd } = this.options;
    this.fitToElement();
    spawnShell(terminalId, cwd || undefined).then((created) => {
      if (this.disposed) return;
      this.polling = true;
      this.poll();
      this.after(FIRST_RESIZE_DELAY_MS, () => {
        const size = this.fitToElement();
        if (!size) return;
        const refreshPrompt = () => {
          // The session was already running (a hand-over): its prompt is in another window's
          // emulator, so the shell is asked for a fresh one.
          if (!created && !this.disposed) void writeToPty(terminalId, ' \n').catch(ignore);
        };
        resizePty(terminalId, size.cols, size.rows).then(refreshPrompt, refreshPrompt);
      });
    }, ignore);
  }

  private poll = (): void => {
    this.pollTimer = undefined;
    if (this.stopped || this.reading || this.held !== undefined) return;
    this.reading = true;
    readFromPty(this.options.terminalId).then(
      (text) => {
        this.reading = false;
        if (this.disposed) return;
        if (!text) return this.idle();
        if (this.parsing) this.held = text;
        else this.show(text);
      },
      () => {
        this.reading = false;
        this.idle();
      },
    );
  };

  private idle(): void {
    if (this.stopped) return;
    const echoDue = Date.now() - this.inputAt < POLL_INTERVAL_MS;
    this.pollTimer = setTimeout(this.poll, echoDue ? ECHO_READ_DELAY_MS : POLL_INTERVAL_MS);
  }

  /**
   * Hands output to the emulator (through the page's scheduler, which shares the page's time among the
   * busy panes) and reads on while it parses, so the round trip to the host overlaps the parsing instead
   * of leaving the page idle between them (an idle page draws a frame, which costs more than the
   * parsing). What arrives before the emulator is done waits for its callback, and no read starts
   * meanwhile: the pane never holds more than one read ahead of the emulator.
   */
  private show(text: string): void {
    if (!this.answered) {
      this.answered = true;
      this.options.onReady?.();
    }
    this.parsing = true;
    this.output.push(text, this.parsed);
    this.poll();
  }

  private parsed = (): void => {
    this.parsing = false;
    const held = this.held;
    if (held === undefined || this.disposed) return;
    this.held = undefined;
    this.show(held);
  };

  /** Brings an idle loop's next read forward, so what the user typed is echoed without the idle pause. */
  private readSoon = (): void => {
    this.inputAt = Date.now();
    if (this.pollTimer === undefined || this.stopped) return;
    clearTimeout(this.pollTimer);
    this.pollTimer = setTimeout(this.poll, ECHO_READ_DELAY_MS);
  };

  /** Fits the emulator to its element; the proposed size, or undefined while the element has none. */
  private fitToElement(): { cols: number; rows: number } | undefined {
    if (!this.element.isConnected || this.element.clientWidth <= 0 || this.element.clientHeight <= 0) return undefined;
    const size = this.fitAddon.proposeDimensions();
    if (!size || !(size.cols > 0) || !(size.rows > 0)) return undefined;
    this.fitAddon.fit();
    return { cols: size.cols, rows: size.rows };
  }

  private resizeToElement(): void {
    const size = this.fitToElement();
    if (size) void resizePty(this.options.terminalId, size.cols, size.rows).catch(ignore);
  }

  private after(ms: number, run: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.disposed) run();
    }, ms);
    this.timers.add(timer);
  }

  private nextFrame(run: () => void): void {
    const frame = requestAnimationFrame(() => {
      this.frames.delete(frame);
      if (!this.disposed) run();
    });
    this.frames.add(frame);
  }

  /** The pane was shown: fit at the next frame and again a little later, when layout has settled. */
  shown(): void {
    this.nextFrame(() => this.resizeToElement());
    this.after(FIRST_RESIZE_DELAY_MS, () => this.resizeToElement());
  }

  setFont(fontFamily: FontSetting, fontSize: FontSetting): void {
    const family = fontFamilyOf(fontFamily);
    const size = fontSizeOf(fontSize);
    if (family) this.terminal.options.fontFamily = family;
    if (size) this.terminal.options.fontSize = size;
    this.terminal.refresh(0, this.terminal.rows - 1);
    this.resizeToElement();
  }

  focus(): void {
    this.terminal.focus();
  }

  /** Shows text in the emulator only; nothing goes to the shell. */
  writeData(text: string): void {
    this.terminal.write(text);
  }

  /** A number that changes whenever the emulator has taken output. */
  outputMark(): number {
    return this.writes;
  }

  /** The output with its colours, bounded for the saved session; "" once disposed. */
  serialize(): string {
    return this.disposed ? '' : serializeOutput(this.serializeAddon, this.terminal.rows);
  }

  /** Stops polling and keeps the session alive when the pane goes away. */
  detach(): void {
    this.detached = true;
    clearTimeout(this.pollTimer);
    this.pollTimer = undefined;
  }

  /** Reads again after a hand-over the host refused. A read still in flight goes on as the one loop. */
  reattach(): void {
    if (this.disposed || !this.detached) return;
    this.detached = false;
    if (this.polling && this.pollTimer === undefined) this.poll();
  }

  /** The lines of the active buffer, scrollback included, without trailing blanks. */
  private *lines(): Generator<string> {
    const buffer = this.terminal.buffer.active;
    for (let i = 0; i < buffer.length; i++) yield buffer.getLine(i)?.translateToString(true) ?? '';
  }

  getBufferMatches(query: string, limit = 5): BufferMatch[] {
    return this.disposed ? [] : bufferMatches(this.lines(), query, limit);
  }

  getMatchCount(query: string): number {
    return this.disposed ? 0 : countMatches(this.lines(), query);
  }

  searchHighlight(query: string): void {
    if (!this.disposed) this.searchAddon.findNext(query, { decorations: searchDecorations() });
  }

  searchHighlightPrev(query: string): void {
    if (!this.disposed) this.searchAddon.findPrevious(query, { decorations: searchDecorations() });
  }

  searchClear(): void {
    if (!this.disposed) this.searchAddon.clearDecorations();
  }

  /** Ends the pane: kills its session unless it was detached. Replies arriving later start nothing. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    clearTimeout(this.pollTimer);
    for (const timer of this.timers) clearTimeout(timer);
    for (const frame of this.frames) cancelAnimationFrame(frame);
    this.timers.clear();
    this.frames.clear();
    for (const dispose of this.disposers.splice(0).reverse()) dispose();
    if (!this.detached) void killShell(this.options.terminalId).catch(ignore);
  }
}
