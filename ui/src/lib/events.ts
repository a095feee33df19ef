import { transport, type EventHandler } from './transport';

/** Host events; every payload is a string. */
export type HostEvent =
  | 'project-data-changed'
  | 'adopt-terminal'
  | 'voice-status'
  | 'voice-transcript'
  | 'drag-drop'
  | 'terminal-activity'
  | 'whisper-model-download';

/**
 * Listens for a host event. "adopt-terminal" events that arrived before the first listener are
 * delivered to it, so a window opened for a hand-over never misses its terminal.
 */
export function listen(event: HostEvent, handler: EventHandler): () => void {
  return transport().listen(event, handler);
}
