export { createDelegation, planDelivery, TYPE_DELAY_MS } from './delegation';
export type {
  AgentSettings,
  DelegationDeps,
  DelegationHandlers,
  DelegationOutcome,
  DelegationPreview,
  DelegationTerminals,
  DeliveryPlan,
  NotSentReason,
  TerminalTarget,
} from './delegation';
export { buildItemPrompt, buildPhasePrompt, noteExcerpt, phaseTopLevelItems, techStackSummary } from './prompts';
export { agentProgram, delegationLine, startAgentLine, type AgentProgram } from './agentLines';
export { useDelegation, type DelegationInputs } from './useDelegation';
