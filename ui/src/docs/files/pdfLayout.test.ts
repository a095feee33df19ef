import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_CANVAS_PIXELS, pageLayout, scrollMemory } from './pdfLayout';

describe('pageLayout', () => {
  const a4 = { width: 595, height: 842 };
  it.each([
    ['fits the width at 100 %', a4, 500, 1, 1, { width: 500, height: 708, pixelWidth: 500, pixelHeight: 707 }],
    ['grows with the zoom', a4, 500, 2, 1, { width: 1000, height: 1415, pixelWidth: 1000, pixelHeight: 1415 }],
    ['shrinks from the fitted width', a4, 500, 0.25, 1, { width: 125, height: 177, pixelWidth: 125, pixelHeight: 176 }],
    ['draws sharp on a dense screen', a4, 500, 1, 2, { width: 500, height: 708, pixelWidth: 1000, pixelHeight: 1415 }],
    ['takes the natural size while the width is unknown', a4, 0, 1, 1, { width: 595, height: 842, pixelWidth: 595, pixelHeight: 842 }],
    [
      'keeps a landscape page in its proportions',
      { width: 842, height: 595 },
      421,
      1,
      1,
      { width: 421, height: 298, pixelWidth: 421, pixelHeight: 297 },
    ],
  ])('%s', (_name, page, fitWidth, zoom, ratio, expected) => {
    expect(pageLayout(page, fitWidth, zoom, ratio)).toMatchObject(expected);
  });

  it('draws a huge page coarser instead of beyond the canvas limit, at its full size on screen', () => {
    const layout = pageLayout({ width: 2000, height: 3000 }, 1500, 5, 2);
    expect(layout.width).toBe(7500);
    expect(layout.pixelWidth * layout.pixelHeight).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    expect(layout.pixelWidth / layout.pixelHeight).toBeCloseTo(2 / 3, 2);
  });
});

describe('scrollMemory', () => {
  afterEach(() => vi.useRealTimers());

  it('saves the position 200 ms after the last scroll, per file, and flushes one still waiting', () => {
    vi.useFakeTimers();
    const store = new Map<string, number>([['other.pdf', 40]]);
    const memory = scrollMemory(store, 'a.pdf');
    expect(memory.saved()).toBeUndefined();
    memory.scrolled(100);
    vi.advanceTimersByTime(150);
    memory.scrolled(180);
    vi.advanceTimersByTime(199);
    expect(store.has('a.pdf')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(memory.saved()).toBe(180);

    memory.scrolled(260);
    memory.flush();
    expect(store.get('a.pdf')).toBe(260);
    memory.flush();
    vi.advanceTimersByTime(500);
    expect(store).toEqual(
      new Map([
        ['other.pdf', 40],
        ['a.pdf', 260],
      ]),
    );
  });
});
