// The command lines that start a coding agent for a delegated task, or without one.
import { DEFAULT_OLLAMA_URL } from '../../shell/settings';
import { cdPrefix, claudeCommand, shellQuote } from '../../terminal/agentCommands';

export type CodeAgent = 'claude-code' | 'aider' | string;

/** Aider in the project folder, on model M of the Ollama server, with the prompt as its first message. */
export function aiderDelegationLine(prompt: string, model: string, projectPath: string, ollamaUrl: string): string {
  const url = ollamaUrl || DEFAULT_OLLAMA_URL;
  return (
    `cd ${shellQuote(projectPath)} && OLLAMA_API_BASE=${shellQuote(url)} aider ` +
    `--model ${shellQuote(`ollama_chat/${model}`)} --yes-always --message ${shellQuote(prompt)}`
  );
}

/** Claude Code against the Ollama server; the address is the setting as it is, without a default. */
export function claudeLaunchLine(model: string, ollamaUrl: string): string {
  return claudeCommand(model, ollamaUrl);
}

/** The line that starts the chosen agent without a task. */
export function startAgentLine(agent: CodeAgent, model: string, projectPath: string | null, ollamaUrl: string): string {
  if (agent === 'aider') {
    const options = model ? ` --model ${shellQuote(`ollama_chat/${model}`)}` : '';
    return `${cdPrefix(projectPath)}aider${options}`;
  }
  if (agent === 'claude-code' && model) return claudeLaunchLine(model, ollamaUrl);
  return 'claude';
}
