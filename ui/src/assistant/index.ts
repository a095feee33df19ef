export { AssistantDock, type AssistantDockProps } from './AssistantDock';
export type { AssistantDelegation, DelegationCheck, DelegationRequest } from './delegationRequest';
