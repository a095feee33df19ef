// What the assistant asks of the app to hand a task to a coding agent. The app gives the texts; the
// assistant shows the user what would happen and sends nothing until the user says so.
import type { Item } from '../project';

/** Where the task would go now, or why it cannot go (a sentence for the user). */
export type DelegationCheck = { ok: true; agent: string; terminal: string } | { ok: false; reason: string };

export interface AssistantDelegation {
  check(item: Item): Promise<DelegationCheck>;
  /** Types the task's prompt for the agent; when nothing was sent, why not. */
  send(item: Item): Promise<{ sent: true; agent: string } | { sent: false; reason: string }>;
}

/** What the chat asks the user before a task leaves the project for a terminal. */
export interface DelegationRequest {
  title: string;
  agent: string;
  terminal: string;
}
