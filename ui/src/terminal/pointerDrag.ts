// A mouse drag that only counts as one after the pointer has moved past a threshold, so that a
// plain click on the same element stays a click. Listens on the window, which keeps receiving the
// moves and the release while the button is held, also outside the window.

export interface DragCallbacks {
  /** Whether a move of (dx, dy) from the press starts the drag. */
  starts(dx: number, dy: number): boolean;
  onStart?(): void;
  onMove?(x: number, y: number): void;
  /** The release; `dragged` tells whether the threshold was ever passed. */
  onEnd(x: number, y: number, dragged: boolean): void;
}

/** Follows the drag that the primary-button press `event` may begin. */
export function followDrag(event: { button: number; clientX: number; clientY: number }, callbacks: DragCallbacks): void {
  if (event.button !== 0) return;
  const startX = event.clientX;
  const startY = event.clientY;
  let dragged = false;
  const move = (e: MouseEvent) => {
    if (!dragged && callbacks.starts(e.clientX - startX, e.clientY - startY)) {
      dragged = true;
      callbacks.onStart?.();
    }
    if (dragged) callbacks.onMove?.(e.clientX, e.clientY);
  };
  const up = (e: MouseEvent) => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
    callbacks.onEnd(e.clientX, e.clientY, dragged);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}

/** The element whose box contains the point, among `elements`. */
export function elementAt<T extends Element>(elements: Iterable<T>, x: number, y: number): T | undefined {
  for (const element of elements) {
    const box = element.getBoundingClientRect();
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) return element;
  }
  return undefined;
}

/** Whether a release at (x, y) happened outside the window (WebKit reports some as 0, 0). */
export function isOutsideWindow(x: number, y: number, width = window.innerWidth, height = window.innerHeight): boolean {
  return (x === 0 && y === 0) || x < 0 || y < 0 || x > width || y > height;
}
