export { followOffset, followStoredText, mergeText, type FollowedText, type TextMerge } from './merge';
export { useStoredText, type StoredTextField } from './useStoredText';
