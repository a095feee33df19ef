export { followOffset, followStoredText, linesApart, mergeText, type FollowedText, type TextMerge } from './merge';
export { useStoredText, type StoredTextField } from './useStoredText';
