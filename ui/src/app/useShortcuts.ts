// The window-wide shortcuts: taken before the focused element sees them, so a terminal never also
// acts on the keys.
import { useEffect, useRef } from 'react';
import { detectPlatform, isTypingTarget, shortcutFor, type ShortcutAction } from '../shell/keys';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';

export interface ShortcutTargets {
  toggleVoice(): void;
  toggleSearch(): void;
  toggleSidebar(): void;
  newWindow(): void;
  /** Runs an action on the terminal workspace, loading it first when needed. */
  withWorkspace(run: (terminals: TerminalWorkspaceHandle) => void): void;
}

function run(action: ShortcutAction, targets: ShortcutTargets): void {
  switch (action.type) {
    case 'toggleVoice':
      return targets.toggleVoice();
    case 'toggleSearch':
      return targets.toggleSearch();
    case 'toggleSidebar':
      return targets.toggleSidebar();
    case 'newWindow':
      return targets.newWindow();
    case 'newTab':
      return targets.withWorkspace((terminals) => terminals.addTab());
    case 'closeTab':
      return targets.withWorkspace((terminals) => terminals.closeActiveTab());
    case 'reopenClosedTab':
      return targets.withWorkspace((terminals) => terminals.reopenClosedTab());
    case 'split':
      return targets.withWorkspace((terminals) => terminals.splitActivePane(action.direction));
    case 'switchTab':
      return targets.withWorkspace((terminals) => terminals.switchToTab(action.index));
  }
}

/** Acts on each shortcut pressed anywhere in the window; the targets may change between renders. */
export function useShortcuts(targets: ShortcutTargets): void {
  const latest = useRef(targets);
  useEffect(() => {
    latest.current = targets;
  });
  useEffect(() => {
    const platform = detectPlatform();
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event, platform, isTypingTarget(event.target));
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      run(action, latest.current);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}
