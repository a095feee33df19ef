// Page sizes and the remembered scroll position of PDFs drawn by the preview.

/** A page's size in PDF points, rotation applied. */
export interface PageSize {
  width: number;
  height: number;
}

export interface PageLayout {
  /** Size on screen in CSS pixels. */
  width: number;
  height: number;
  /** The scale the page is drawn at (device pixels per PDF point), and the canvas it fills. */
  renderScale: number;
  pixelWidth: number;
  pixelHeight: number;
}

/** Larger canvases fail to draw (blank) in the web view; a page above it is drawn coarser instead. */
export const MAX_CANVAS_PIXELS = 16_777_216;

/**
 * A page at `zoom`: at 1 it is as wide as `fitWidth` (its natural size while the width is unknown),
 * drawn sharp for the screen's pixel ratio, its canvas kept below MAX_CANVAS_PIXELS.
 */
export function pageLayout(page: PageSize, fitWidth: number, zoom: number, pixelRatio: number): PageLayout {
  const scale = (fitWidth > 0 ? fitWidth / page.width : 1) * zoom;
  const ratio = pixelRatio > 0 ? pixelRatio : 1;
  const limit = Math.sqrt(MAX_CANVAS_PIXELS / (page.width * page.height));
  const renderScale = Math.min(scale * ratio, limit);
  return {
    width: Math.round(page.width * scale),
    height: Math.round(page.height * scale),
    renderScale,
    pixelWidth: Math.max(1, Math.floor(page.width * renderScale)),
    pixelHeight: Math.max(1, Math.floor(page.height * renderScale)),
  };
}

/** The scroll offset that keeps the same part of the pages in view when their height changes. */
export function keptScroll(top: number, oldHeight: number, newHeight: number): number {
  return oldHeight > 0 ? (top * newHeight) / oldHeight : top;
}

export const SCROLL_SAVE_DELAY_MS = 200;

/**
 * The scroll position of one PDF in `store`, saved `delayMs` after the user stops scrolling. `flush`
 * saves a position still waiting, for a preview closed within the delay.
 */
export function scrollMemory(store: Map<string, number>, key: string, delayMs = SCROLL_SAVE_DELAY_MS) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let waiting: number | undefined;
  const save = () => {
    clearTimeout(timer);
    if (waiting !== undefined) store.set(key, waiting);
    waiting = undefined;
  };
  return {
    saved: (): number | undefined => store.get(key),
    scrolled(top: number) {
      waiting = top;
      clearTimeout(timer);
      timer = setTimeout(save, delayMs);
    },
    flush: save,
  };
}
