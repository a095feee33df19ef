// The palette and the find bar with its counting, one chunk: the find bar opens only from the
// palette's results, so it has arrived by then.
export { FindBar } from './FindBar';
export { countInView, stepInView } from './findInView';
export { SearchPalette } from './SearchPalette';
