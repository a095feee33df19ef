export {
  detectPlatform,
  shortcutFor,
  shortcutKeys,
  shortcutTable,
  type KeyPress,
  type Platform,
  type ShortcutAction,
  type ShortcutName,
  type ShortcutRow,
} from './keyMap';
export { isTypingTarget } from './typingTarget';
