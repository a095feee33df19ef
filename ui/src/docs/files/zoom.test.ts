import { describe, expect, it } from 'vitest';
import { INITIAL_ZOOM, zoomBy, zoomKey } from './zoom';

describe('preview zoom', () => {
  it('stays within 25 % and 500 %, and centres the image again at 100 % or less', () => {
    let state = { zoom: 2, offset: { x: 40, y: -12 } };
    state = zoomBy(state, 10);
    expect(state).toEqual({ zoom: 5, offset: { x: 40, y: -12 } });
    for (let i = 0; i < 16; i++) state = zoomBy(state, -0.25);
    expect(state).toEqual({ zoom: 1, offset: { x: 0, y: 0 } });
    expect(zoomBy(INITIAL_ZOOM, -5).zoom).toBe(0.25);
  });

  it('wheel steps of a tenth land on the button steps', () => {
    let state = INITIAL_ZOOM;
    for (let i = 0; i < 5; i++) state = zoomBy(state, 0.1);
    expect(zoomBy(state, -0.25).zoom).toBe(1.25);
  });

  it.each([
    ['+', 'in'],
    ['=', 'in'],
    ['-', 'out'],
    ['0', 'fit'],
    ['1', null],
  ])('key %s', (key, action) => {
    expect(zoomKey(key)).toBe(action);
  });
});
