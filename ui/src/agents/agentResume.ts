// The lines that resume a coding agent's conversation in a tab that comes back after a restart.
// A conversation id comes from a saved file that anything on the machine could have edited: it is
// typed only when it is a UUID, the one form the agents give their ids.
import { DEFAULT_OLLAMA_URL } from '../shell/settings';
import { aiderCommand, claudeCommand } from './agentCommands';
import type { AgentProgram } from './agentLines';
import { terminalSafeText } from './safeTyping';

/** A coding agent that held a tab's foreground, with the id of its conversation when one is known. */
export interface RunningAgent {
  program: AgentProgram;
  sessionId?: string | null;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether `value` is a conversation id that may be typed: a UUID and nothing else. */
export function isAgentSessionId(value: unknown): value is string {
  return typeof value === 'string' && UUID.test(value);
}

/** The agent's name as the user knows it. */
export function agentDisplayName(program: AgentProgram): string {
  return program === 'claude' ? 'Claude Code' : 'Aider';
}

/** A fresh conversation id for Claude Code's `--session-id`. */
export function newAgentSessionId(random: () => string = () => crypto.randomUUID()): string {
  return random();
}

/** The model or server address of the line holds a control character, which the terminal would act on. */
export interface RefusedResume {
  refused: 'model' | 'ollamaUrl';
}

/**
 * The line (with Enter) that resumes the agent with the model and Ollama options the command bar
 * would use: `claude --resume <id>` for a known id, `claude --continue` (the folder's latest
 * conversation) without one or with one that is not a UUID; `aider --restore-chat-history`.
 */
export function resumeLine(agent: RunningAgent, model = '', ollamaUrl = ''): string | RefusedResume {
  const url = ollamaUrl || DEFAULT_OLLAMA_URL;
  if (!terminalSafeText(model, 'value').ok) return { refused: 'model' };
  if (model && !terminalSafeText(url, 'value').ok) return { refused: 'ollamaUrl' };
  if (agent.program === 'aider') return `${aiderCommand(model, url)} --restore-chat-history\n`;
  const id = agent.sessionId;
  const which = isAgentSessionId(id) ? `--resume ${id.toLowerCase()}` : '--continue';
  return `${claudeCommand(model, url)} ${which}\n`;
}
