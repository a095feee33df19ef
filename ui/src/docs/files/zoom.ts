// Zoom and pan of the file preview.

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 5;
export const BUTTON_STEP = 0.25;
export const WHEEL_STEP = 0.1;

export interface ZoomState {
  zoom: number;
  offset: { x: number; y: number };
}

export const INITIAL_ZOOM: ZoomState = { zoom: 1, offset: { x: 0, y: 0 } };

/** The zoom changed by `delta` within its limits; at 1 or less the image is centred again. */
export function zoomBy(state: ZoomState, delta: number): ZoomState {
  // Rounded to hundredths so that repeated steps of 0.1 land on the same values as the buttons.
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round((state.zoom + delta) * 100) / 100));
  return { zoom, offset: zoom <= 1 ? { x: 0, y: 0 } : state.offset };
}

export const percentText = (zoom: number) => `${Math.round(zoom * 100)}%`;

/** The key's zoom change while a preview is shown, or null for other keys. */
export function zoomKey(key: string): 'in' | 'out' | 'fit' | null {
  if (key === '+' || key === '=') return 'in';
  if (key === '-') return 'out';
  if (key === '0') return 'fit';
  return null;
}
