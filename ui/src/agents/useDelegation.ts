import { useEffect, useMemo, useRef } from 'react';
import { checkToolInstalled, detectTechStack } from '../lib/commands';
import type { Project } from '../project/types';
import type { AgentSettings, DelegationHandlers, DelegationTerminals } from './delegation';

export interface DelegationInputs {
  project: Project | null;
  settings: AgentSettings;
  setItemStatus(itemId: string, status: string): void;
  showTerminal(): void;
  /** The window's terminals, for a delegation. */
  terminals: DelegationTerminals;
  /** Types into the focused terminal (the terminal workspace's writeToActiveTerminal). */
  type(text: string): unknown;
  /** The items a delegation handed to the agent in a terminal. */
  delegated?(itemIds: readonly string[], terminalId: string): void;
}

/**
 * The delegate-item, delegate-phase and start-agent handlers, stable for the life of the window. The
 * prompt builders are loaded at the first delegation, since a window's first paint needs none of them.
 */
export function useDelegation(inputs: DelegationInputs): DelegationHandlers {
  const latest = useRef(inputs);
  useEffect(() => {
    latest.current = inputs;
  });
  return useMemo(() => {
    let handlers: Promise<DelegationHandlers> | undefined;
    const load = () =>
      (handlers ??= import('./delegation').then(({ createDelegation }) =>
        createDelegation({
          current: () => ({ project: latest.current.project, settings: latest.current.settings }),
          detectTechStack,
          toolInstalled: checkToolInstalled,
          showTerminal: () => latest.current.showTerminal(),
          terminals: {
            focused: () => latest.current.terminals.focused(),
            open: () => latest.current.terminals.open(),
            write: (id, text) => latest.current.terminals.write(id, text),
          },
          type: (text) => latest.current.type(text),
          delegated: (itemIds, terminalId) => latest.current.delegated?.(itemIds, terminalId),
          setItemStatus: (id, status) => latest.current.setItemStatus(id, status),
        }),
      ));
    return {
      delegateItem: async (item) => (await load()).delegateItem(item),
      delegatePhase: async (phase) => (await load()).delegatePhase(phase),
      previewItem: async (item) => (await load()).previewItem(item),
      startAgent: () => void load().then((delegation) => delegation.startAgent()),
    };
  }, []);
}
