// What the user is told where they asked for a delegation that typed nothing. Small on purpose: the
// board and the side panel import it, and the delegation itself loads only when first used.
import type { Translate } from '../shell/i18n';
import type { AgentProgram } from './agentLines';
import type { DelegationOutcome } from './delegation';

/** The agent as the user knows it. */
export const agentName = (agent: AgentProgram) => (agent === 'aider' ? 'Aider' : 'Claude Code');

/** Why nothing was sent, as a sentence; null when it was sent or there is nothing to say (no project). */
export function notSentText(outcome: DelegationOutcome | void, t: Translate): string | null {
  if (!outcome || outcome.sent) return null;
  switch (outcome.reason) {
    case 'noAgent':
      return t('delegation.chooseAgent');
    case 'unsafeValue':
      return t('delegation.unsafeSetting');
    case 'noTerminal':
      return t('delegation.noTerminal');
    case 'noProject':
      return null;
  }
}
