// Every pane of a page hands its output to its emulator through one scheduler. The emulator parses a
// write in one go (a 64 KiB read takes 10 ms or more), so twenty busy panes with a read each would keep
// the page's thread busy for a quarter of a second before a reply from the host, a key press or a frame
// had its turn. The scheduler parses one pane's output at a time, in pieces, and gives the page its turn
// after every `TURN_MS` of parsing. Shown panes go first; hidden ones still get every fourth piece, so a
// busy hidden terminal moves on, only more slowly.

/** The most characters handed to an emulator in one write. */
export const PIECE_CHARS = 16 * 1024;
/** Parsing time after which the page gets its turn before the next piece. */
export const TURN_MS = 6;
/** Pieces for shown panes in a row while a hidden pane waits. */
export const SHOWN_PER_HIDDEN = 3;

export interface OutputTarget {
  /** The emulator's write: `parsed` runs once the text has been parsed. */
  write(text: string, parsed: () => void): void;
  isVisible(): boolean;
}

export interface OutputFeed {
  /** Queues text for the emulator; `parsed` runs once all of it has been parsed. */
  push(text: string, parsed: () => void): void;
  /** Drops what is still queued; no further `parsed` runs. */
  dispose(): void;
}

export interface SchedulerOptions {
  /** Runs `run` as a task of its own, after what the page has queued meanwhile. */
  yieldTask?: (run: () => void) => void;
  now?: () => number;
}

interface Output {
  text: string;
  offset: number;
  parsed: () => void;
}

interface Feed {
  target: OutputTarget;
  queue: Output[];
  disposed: boolean;
}

/** A task after everything already queued, without the clamping a chain of timers gets. */
function messageTask(): (run: () => void) => void {
  if (typeof MessageChannel !== 'function') return (run) => void setTimeout(run, 0);
  const channel = new MessageChannel();
  const runs: (() => void)[] = [];
  channel.port1.onmessage = () => runs.shift()?.();
  return (run) => {
    runs.push(run);
    channel.port2.postMessage(null);
  };
}

export class OutputScheduler {
  /** Feeds with output, in the order they are served. */
  private readonly waiting: Feed[] = [];
  /** The piece being parsed (or the turn being waited for); undefined while idle. */
  private current: object | undefined;
  private currentFeed: Feed | undefined;
  private turnStarted = 0;
  private shownInRow = 0;
  private readonly yieldTask: (run: () => void) => void;
  private readonly now: () => number;

  constructor(options: SchedulerOptions = {}) {
    this.yieldTask = options.yieldTask ?? messageTask();
    this.now = options.now ?? (() => performance.now());
  }

  feed(target: OutputTarget): OutputFeed {
    const feed: Feed = { target, queue: [], disposed: false };
    return {
      push: (text, parsed) => {
        if (feed.disposed) return;
        feed.queue.push({ text, offset: 0, parsed });
        if (!this.waiting.includes(feed)) this.waiting.push(feed);
        if (this.current === undefined) {
          this.turnStarted = this.now();
          this.next();
        }
      },
      dispose: () => {
        feed.disposed = true;
        feed.queue.length = 0;
        this.remove(feed);
        // A disposed emulator may never report its piece parsed: the others must not wait for it.
        if (this.currentFeed === feed) this.takeTurn();
      },
    };
  }

  private remove(feed: Feed): void {
    const index = this.waiting.indexOf(feed);
    if (index >= 0) this.waiting.splice(index, 1);
  }

  private pick(): Feed | undefined {
    const shown = this.waiting.find((feed) => feed.target.isVisible());
    const hidden = this.waiting.find((feed) => !feed.target.isVisible());
    const feed = shown && (!hidden || this.shownInRow < SHOWN_PER_HIDDEN) ? shown : hidden;
    this.shownInRow = feed === shown ? this.shownInRow + 1 : 0;
    return feed;
  }

  /** Lets the page have its turn, then parses on. */
  private takeTurn(): void {
    const token = {};
    this.current = token;
    this.currentFeed = undefined;
    this.yieldTask(() => {
      if (this.current !== token) return;
      this.turnStarted = this.now();
      this.next();
    });
  }

  private next = (): void => {
    const feed = this.pick();
    this.currentFeed = feed;
    if (!feed) {
      this.current = undefined;
      return;
    }
    const output = feed.queue[0];
    let end = Math.min(output.offset + PIECE_CHARS, output.text.length);
    // A surrogate pair stays in one piece.
    const code = output.text.charCodeAt(end - 1);
    if (end < output.text.length && code >= 0xd800 && code <= 0xdbff) end--;
    const piece = output.text.slice(output.offset, end);
    output.offset = end;
    const last = end >= output.text.length;
    if (last) feed.queue.shift();
    // The feed goes to the back of its line, so panes with output take turns.
    this.remove(feed);
    if (feed.queue.length) this.waiting.push(feed);

    const token = {};
    this.current = token;
    let done = false;
    const parsed = () => {
      if (done) return;
      done = true;
      if (last && !feed.disposed) output.parsed();
      if (this.current !== token) return;
      if (this.now() - this.turnStarted < TURN_MS) this.next();
      else this.takeTurn();
    };
    try {
      feed.target.write(piece, parsed);
    } catch {
      parsed();
    }
  };
}

/** The scheduler every pane of this page shares. */
export const pageOutput = new OutputScheduler();
