// The system's light/dark preference. Pages without matchMedia (tests, old engines) count as light.

const QUERY = '(prefers-color-scheme: dark)';

function media(): MediaQueryList | undefined {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(QUERY) : undefined;
}

export function systemPrefersDark(): boolean {
  return media()?.matches ?? false;
}

/** Calls `onChange` with the new preference whenever the system's changes; returns the unsubscribe. */
export function watchSystemDark(onChange: (dark: boolean) => void): () => void {
  const list = media();
  if (!list) return () => {};
  const handler = (event: MediaQueryListEvent) => onChange(event.matches);
  list.addEventListener('change', handler);
  return () => list.removeEventListener('change', handler);
}
