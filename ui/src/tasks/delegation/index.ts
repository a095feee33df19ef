export { createDelegation, delegationWrites, AGENT_START_MS, TYPE_DELAY_MS } from './delegation';
export type { AgentSettings, DelegationDeps, DelegationHandlers, TimedWrite } from './delegation';
export { buildItemPrompt, buildPhasePrompt, noteExcerpt, phaseTopLevelItems, techStackSummary } from './prompts';
export { aiderDelegationLine, claudeLaunchLine, startAgentLine } from './agentLines';
export { useDelegation, type DelegationInputs } from './useDelegation';
