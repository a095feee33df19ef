/** A new id: the time in base 36 followed by the base-36 digits of a random fraction. */
export function newId(): string {
  return Date.now().toString(36) + Math.random().toString(36).slice(2);
}

/** The current time as ISO 8601 in UTC with milliseconds, e.g. "2025-01-02T03:04:05.678Z". */
export function nowIso(): string {
  return new Date().toISOString();
}

/** Where ids and timestamps come from; tests replace it. */
export interface Clock {
  newId(): string;
  now(): string;
}

export const systemClock: Clock = { newId, now: nowIso };
