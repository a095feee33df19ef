// Which tabs' shells run, for those who type into a tab they just opened: text written before the
// shell has set up its terminal would be echoed and read in the wrong mode, or read by nothing.

/** How long a caller waits for a shell at most before it gives up. */
export const READY_LIMIT_MS = 15000;

export class ShellReadiness {
  private readonly ready = new Set<string>();
  private readonly waiting = new Map<string, Set<(ready: boolean) => void>>();

  /** The tab's shell has answered. */
  started(id: string): void {
    this.ready.add(id);
    this.settle(id, true);
  }

  /** Only these tabs remain; waits for any other end unanswered. */
  keep(ids: Iterable<string>): void {
    const kept = new Set(ids);
    for (const id of [...this.ready]) if (!kept.has(id)) this.ready.delete(id);
    for (const id of [...this.waiting.keys()]) if (!kept.has(id)) this.settle(id, false);
  }

  /** True once the tab's shell runs; false when the tab goes or its shell does not answer within `limitMs`. */
  whenReady(id: string, limitMs = READY_LIMIT_MS): Promise<boolean> {
    if (this.ready.has(id)) return Promise.resolve(true);
    return new Promise((resolve) => {
      const timer = setTimeout(() => finish(false), limitMs);
      const finish = (ready: boolean) => {
        clearTimeout(timer);
        this.waiting.get(id)?.delete(finish);
        resolve(ready);
      };
      let set = this.waiting.get(id);
      if (!set) this.waiting.set(id, (set = new Set()));
      set.add(finish);
    });
  }

  private settle(id: string, ready: boolean): void {
    const set = this.waiting.get(id);
    this.waiting.delete(id);
    set?.forEach((finish) => finish(ready));
  }
}
