// The one place that knows how the page talks to the host. Everything else goes through the
// typed functions in commands.ts, events.ts, window.ts and dialog.ts.

/** A host event handler receives the event's payload, always a string. */
export type EventHandler = (payload: string) => void;

export interface Transport {
  /** Calls a host command. Rejects with the host's error string. */
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Calls an operation of the desktop shell itself (dialogs, window, opener). */
  shell<T>(operation: string, args?: Record<string, unknown>): Promise<T>;
  /** Registers a handler for a host event; returns the function that removes it. */
  listen(event: string, handler: EventHandler): () => void;
  /** The label of the window this page runs in ("main", "window-2", …). */
  windowLabel(): string;
}

/** What the host's injected bridge script provides on `window`. */
interface HostBridge {
  label: string;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  shell(operation: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): () => void;
}

declare global {
  interface Window {
    __brindlewick?: HostBridge;
  }
}

function hostBridge(): HostBridge {
  const bridge = window.__brindlewick;
  if (!bridge) throw 'the host bridge is not available in this page';
  return bridge;
}

const webViewTransport: Transport = {
  invoke: <T>(command: string, args: Record<string, unknown> = {}) => hostBridge().invoke(command, args) as Promise<T>,
  shell: <T>(operation: string, args: Record<string, unknown> = {}) => hostBridge().shell(operation, args) as Promise<T>,
  listen: (event, handler) => hostBridge().listen(event, handler),
  windowLabel: () => hostBridge().label,
};

let current: Transport = webViewTransport;

export function transport(): Transport {
  return current;
}

/** Replaces the transport (tests use the fake host); returns a function that restores the previous one. */
export function setTransport(next: Transport): () => void {
  const previous = current;
  current = next;
  return () => {
    current = previous;
  };
}
