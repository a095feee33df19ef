// Delegation in the form the assistant asks for it: texts for the user and the model instead of
// codes. Loaded with the first question, as the texts of the views are there by then.
import type { AssistantDelegation } from '../assistant';
import type { Translate } from '../shell/i18n';
import type { Item } from '../project';
import type { DelegationHandlers } from '../agents/delegation';
import { agentName, notSentText } from '../agents/notices';

/** Delegation as the assistant asks for it: texts for the user and the model instead of codes. */
export function assistantDelegation(delegation: DelegationHandlers, t: Translate): AssistantDelegation {
  return {
    async check(item: Item) {
      const preview = await delegation.previewItem(item);
      if (!preview.sendable) return { ok: false, reason: notSentText({ sent: false, reason: preview.reason }, t) ?? '' };
      const agent = agentName(preview.agent);
      const name = preview.terminalName ?? '';
      const terminal =
        preview.target === 'agent'
          ? t('delegation.agentRuns', { name, agent })
          : preview.target === 'shell'
            ? t('delegation.startsAgent', { name, agent })
            : t('delegation.newTab', { agent });
      return { ok: true, agent, terminal };
    },
    async send(item: Item) {
      const outcome = await delegation.delegateItem(item);
      if (outcome.sent) return { sent: true, agent: agentName(outcome.agent) };
      return { sent: false, reason: notSentText(outcome, t) ?? '' };
    },
  };
}
