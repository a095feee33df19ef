// The command lines that start a coding agent for a delegated task, or without one. A prompt is
// text that others wrote (an agent edits project.json, the assistant adds items): it goes to the
// agent as one argument made by the safe-typing module, never as lines a shell would run.
import { DEFAULT_OLLAMA_URL } from '../shell/settings';
import { cdPrefix, claudeCommand, shellQuote } from './agentCommands';
import { shellArgument, terminalSafeText } from './safeTyping';

export type CodeAgent = 'claude-code' | 'aider' | string;

/** The programs of the coding agents, as a terminal's activity names its foreground program. */
export type AgentProgram = 'claude' | 'aider';

/** The program of the configured agent; null for a setting that names none. */
export function agentProgram(agent: CodeAgent): AgentProgram | null {
  if (agent === 'claude-code') return 'claude';
  if (agent === 'aider') return 'aider';
  return null;
}

/** A value of the line (folder, model, address) that holds a control character, which the terminal would act on. */
export interface RefusedLine {
  refused: 'folder' | 'model' | 'ollamaUrl';
}

/**
 * The line that starts the agent in the project folder with the prompt as its one argument:
 * `cd '<folder>' && claude '<prompt>'` (with a model, Claude Code is pointed at the Ollama server by
 * its environment) or `cd '<folder>' && aider --message '<prompt>'` (with a model, on that model of
 * the server, answering yes to its questions). The folder, model and address are quoted as they are
 * and refused when they hold a control character; the prompt is cleaned of them.
 */
export function delegationLine(
  agent: AgentProgram,
  prompt: string,
  model: string,
  projectPath: string,
  ollamaUrl: string,
): string | RefusedLine {
  const url = agent === 'aider' ? ollamaUrl || DEFAULT_OLLAMA_URL : ollamaUrl;
  const values = [
    ['folder', projectPath],
    ['model', model],
    ['ollamaUrl', model ? url : ''],
  ] as const;
  for (const [refused, value] of values) {
    if (!terminalSafeText(value, 'value').ok) return { refused };
  }
  const cd = `cd ${shellQuote(projectPath)} && `;
  if (agent === 'claude') return `${cd}${claudeCommand(model, url)} ${shellArgument(prompt)}`;
  const onModel = model ? `OLLAMA_API_BASE=${shellQuote(url)} aider --model ${shellQuote(`ollama_chat/${model}`)} --yes-always` : 'aider';
  return `${cd}${onModel} --message ${shellArgument(prompt)}`;
}

/** The line that starts the chosen agent without a task. */
export function startAgentLine(agent: CodeAgent, model: string, projectPath: string | null, ollamaUrl: string): string {
  if (agent === 'aider') {
    const options = model ? ` --model ${shellQuote(`ollama_chat/${model}`)}` : '';
    return `${cdPrefix(projectPath)}aider${options}`;
  }
  if (agent === 'claude-code' && model) return claudeCommand(model, ollamaUrl);
  return 'claude';
}
