// Run before every UI test file: components are tested on their own, outside the lazy loading that
// brings the views' English texts in the app, so the texts are there from the start.
import { loadViewTexts } from '../shell/i18n';

await loadViewTexts();
