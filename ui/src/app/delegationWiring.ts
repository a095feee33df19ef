// What delegation needs of the window, put together from the terminal workspace, the terminals'
// activity and the host.
import { getTerminalActivity } from '../lib/commands';
import type { DelegationTerminals } from '../agents/delegation';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';

/**
 * The terminals of this window for a delegation. `workspace` answers the workspace once it is mounted
 * (it is loaded when first needed); the focused tab's activity is asked of the host at that moment,
 * since an event about a program that has just started may still be on its way.
 */
export function delegationTerminals(
  workspace: () => Promise<TerminalWorkspaceHandle>,
  mounted: () => TerminalWorkspaceHandle | null,
  activity: TerminalActivityStore,
): DelegationTerminals {
  return {
    async focused() {
      const handle = await workspace();
      const tab = handle.focusedTerminal();
      if (!tab || !(await handle.whenReady(tab.id))) return null;
      let reported = activity.activityOf(tab.id);
      try {
        reported = (await getTerminalActivity()).find((each) => each.id === tab.id) ?? reported;
      } catch (error) {
        console.warn('[Delegation] the host did not say what the terminal is doing:', error);
      }
      return { ...tab, activity: reported };
    },
    open: async () => (await workspace()).openTab(),
    write: (id, text) => mounted()?.writeToTerminal(id, text) ?? false,
  };
}
