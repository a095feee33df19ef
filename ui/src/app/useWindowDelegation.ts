// Delegation in this window: items and phases sent to a coding agent in one of its terminals, from
// the board, the Tasks side panel and the assistant.
import { useCallback, useMemo } from 'react';
import type { AssistantDelegation } from '../assistant';
import { useDelegation } from '../agents/useDelegation';
import type { Project } from '../project';
import type { ProjectStoreApi } from '../project/useProjectStore';
import { useTranslate } from '../shell/i18n';
import type { AppSettings } from '../shell/settings';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';
import { delegationTerminals } from './delegationWiring';
import type { TerminalSlot } from './useTerminalSlot';

interface WindowDelegation {
  store: ProjectStoreApi;
  settings: AppSettings;
  activity: TerminalActivityStore;
  terminal: Pick<TerminalSlot, 'workspace' | 'withWorkspace'>;
  showTerminal(): void;
}

export function useWindowDelegation({ store, settings, activity, terminal, showTerminal }: WindowDelegation) {
  const t = useTranslate();
  const { workspace, withWorkspace } = terminal;
  const terminals = useMemo(
    () =>
      delegationTerminals(
        () => new Promise<TerminalWorkspaceHandle>((resolve) => withWorkspace(resolve)),
        () => workspace.current,
        activity,
      ),
    [withWorkspace, workspace, activity],
  );
  const delegation = useDelegation({
    project: store.activeProject,
    settings: {
      codeAgent: settings.codeAgent,
      codeAgentModel: settings.codeAgentModel,
      ollamaUrl: settings.ollamaUrl,
      appLang: settings.appLang,
    },
    setItemStatus: store.setItemStatus,
    showTerminal,
    terminals,
    type: (text) => workspace.current?.writeToActiveTerminal(text),
    delegated: (itemIds, terminalId) => activity.recordDelegation(itemIds, terminalId),
  });
  const delegateItem = useCallback((item: Project['items'][number]) => delegation.delegateItem(item), [delegation]);
  const delegatePhase = useCallback((phase: Project['phases'][number]) => delegation.delegatePhase(phase), [delegation]);
  const forAssistant = useMemo((): AssistantDelegation => {
    const load = () => import('./assistantDelegation').then(({ assistantDelegation }) => assistantDelegation(delegation, t));
    return { check: async (item) => (await load()).check(item), send: async (item) => (await load()).send(item) };
  }, [delegation, t]);

  return { delegateItem, delegatePhase, forAssistant, startAgent: delegation.startAgent };
}
