/**
 * The subscribers of one store held outside React: `subscribe` is what `useSyncExternalStore` takes,
 * `notify` tells every subscriber that the snapshot changed. A listener that unsubscribes (or adds
 * another) while being told still sees the round it was in.
 */
export class Listeners {
  private readonly listeners = new Set<() => void>();

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
