// What the real emulator needs from jsdom in unit tests, and a way to give an element a size.
import { FitAddon } from '@xterm/addon-fit';
import { vi } from 'vitest';

export function stubBrowserForXterm(): void {
  window.matchMedia ??= ((media: string) => ({
    matches: false,
    media,
    onchange: null,
    addListener: () => {},
    removeListener: () => {},
    addEventListener: () => {},
    removeEventListener: () => {},
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
  // jsdom has no canvas; the emulator measures its font without one.
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
}

/** Lays an element out with a size, so that the fit add-on proposes `cols` × `rows`. */
export function giveSize(element: HTMLElement, cols = 100, rows = 30): void {
  Object.defineProperty(element, 'clientWidth', { configurable: true, get: () => cols * 8 });
  Object.defineProperty(element, 'clientHeight', { configurable: true, get: () => rows * 16 });
  vi.spyOn(FitAddon.prototype, 'proposeDimensions').mockReturnValue({ cols, rows });
  vi.spyOn(FitAddon.prototype, 'fit').mockImplementation(() => {});
}

/**
 * Gives every shown terminal pane element a size of `cols` × `rows`; hidden ones (display none, or
 * inside a hidden parent) have none, as in a browser.
 */
export function layOutPanes(cols = 100, rows = 30): void {
  const shown = (element: HTMLElement) => {
    for (let node: HTMLElement | null = element; node; node = node.parentElement) {
      if (node.style.display === 'none') return false;
    }
    return element.isConnected && element.classList.contains('terminal-pane');
  };
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
    configurable: true,
    get(this: HTMLElement) {
      return shown(this) ? cols * 8 : 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return shown(this) ? rows * 16 : 0;
    },
  });
  vi.spyOn(FitAddon.prototype, 'proposeDimensions').mockReturnValue({ cols, rows });
  vi.spyOn(FitAddon.prototype, 'fit').mockImplementation(() => {});
}
