// The document editor's undo history: edits are recorded 300 ms after the last one of a burst, so
// a burst of typing becomes one step, and only the newest 50 texts are kept.

export const HISTORY_LIMIT = 50;
export const RECORD_DELAY_MS = 300;

type Listener = () => void;

export class UndoHistory {
  private entries: string[] = [''];
  private pointer = 0;
  private pending: { text: string; timer: ReturnType<typeof setTimeout> } | null = null;
  private readonly listeners = new Set<Listener>();

  /** Starts afresh with one text (a document was opened). */
  reset(text: string): void {
    this.cancelPending();
    this.entries = [text];
    this.pointer = 0;
    this.changed();
  }

  /** Schedules `text` to be recorded; a newer edit within the delay replaces it. */
  record(text: string): void {
    this.cancelPending();
    const timer = setTimeout(() => {
      this.pending = null;
      this.commit(text);
    }, RECORD_DELAY_MS);
    this.pending = { text, timer };
    this.changed();
  }

  /**
   * Records `text` at once as a step of its own (a change made elsewhere): a burst of typing before
   * it stays one step, and typing after it starts the next.
   */
  recordNow(text: string): void {
    this.flush();
    if (this.entries[this.pointer] !== text) this.commit(text);
  }

  /**
   * The previous text, or null when there is none. An edit still waiting to be recorded is
   * recorded first: otherwise its timer would later record it on top of the undone text and the
   * history would no longer match what the editor shows.
   */
  undo(): string | null {
    this.flush();
    if (this.pointer <= 0) return null;
    this.pointer -= 1;
    this.changed();
    return this.entries[this.pointer];
  }

  redo(): string | null {
    this.flush();
    if (this.pointer >= this.entries.length - 1) return null;
    this.pointer += 1;
    this.changed();
    return this.entries[this.pointer];
  }

  get canUndo(): boolean {
    return this.pointer > 0 || (this.pending !== null && this.pending.text !== this.entries[this.pointer]);
  }

  get canRedo(): boolean {
    return this.pending === null && this.pointer < this.entries.length - 1;
  }

  /** The recorded texts, oldest first, and the index of the current one. */
  snapshot(): { entries: readonly string[]; pointer: number } {
    return { entries: [...this.entries], pointer: this.pointer };
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.cancelPending();
    this.listeners.clear();
  }

  private flush(): void {
    if (!this.pending) return;
    const { text } = this.pending;
    this.cancelPending();
    this.commit(text);
  }

  private commit(text: string): void {
    this.entries = this.entries.slice(0, this.pointer + 1);
    this.entries.push(text);
    if (this.entries.length > HISTORY_LIMIT) this.entries = this.entries.slice(this.entries.length - HISTORY_LIMIT);
    this.pointer = this.entries.length - 1;
    this.changed();
  }

  private cancelPending(): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
