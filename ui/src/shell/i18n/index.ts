export { dictionary, type TranslationKey } from './dictionary';
export { FALLBACK_LANGUAGE, fillPlaceholders, lookup, translate, type PlaceholderValues } from './translate';
export { currentLanguage, loadLanguage, loadViewTexts, setCurrentLanguage, useLanguage, useTranslate, type Translate } from './language';
