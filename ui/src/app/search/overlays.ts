// The palette and the find bar, one chunk: the find bar opens only from the palette's results, so it
// has arrived by then.
export { FindBar } from './FindBar';
export { SearchPalette } from './SearchPalette';
