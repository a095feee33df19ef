// Terminals handed over to this window. The app shell listens from the page's start, so a window
// whose terminal workspace is not mounted yet (it is loaded on first use) still learns of a
// hand-over; the hand-overs wait here, in order, until the workspace takes them.
import { listen } from '../lib/events';
import { Listeners } from '../lib/listeners';

export interface Adoption {
  id: string;
  name: string;
}

/** The terminal of an "adopt-terminal" payload, or null for one that names none. */
export function parseAdoption(payload: string): Adoption | null {
  let tab: unknown;
  try {
    tab = JSON.parse(payload);
  } catch {
    return null;
  }
  const { id, name } = (tab ?? {}) as { id?: unknown; name?: unknown };
  return typeof id === 'string' && id && typeof name === 'string' ? { id, name } : null;
}

export class AdoptionQueue {
  private readonly waiting: Adoption[] = [];
  private taker: ((adoption: Adoption) => void) | null = null;
  private readonly listeners = new Listeners();
  readonly subscribe = this.listeners.subscribe;

  /** Whether a hand-over has arrived that nobody has taken yet. */
  readonly hasWaiting = (): boolean => this.waiting.length > 0;

  /** Listens for the host's hand-overs to this window; returns the function that stops. */
  listen(): () => void {
    return listen('adopt-terminal', (payload) => {
      const adoption = parseAdoption(payload);
      if (adoption) this.receive(adoption);
    });
  }

  receive(adoption: Adoption): void {
    if (this.taker) {
      this.taker(adoption);
      return;
    }
    this.waiting.push(adoption);
    if (this.waiting.length === 1) this.listeners.notify();
  }

  /**
   * Hands every waiting adoption, and each later one, to `taker` until the returned function is
   * called; after that they wait again.
   */
  take(taker: (adoption: Adoption) => void): () => void {
    this.taker = taker;
    const waiting = this.waiting.splice(0);
    if (waiting.length > 0) this.listeners.notify();
    for (const adoption of waiting) taker(adoption);
    return () => {
      if (this.taker === taker) this.taker = null;
    };
  }
}
