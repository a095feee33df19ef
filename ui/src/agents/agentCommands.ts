// Command lines typed into a terminal: the coding-agent shortcuts of the command bar and the help
// text it shows. Everything that goes to a shell is quoted here, in one place.
import { DEFAULT_OLLAMA_URL } from '../shell/settings';
import { shellQuote, terminalSafeText } from './safeTyping';

export { shellQuote };

/**
 * What Claude Code sends as its API key when it talks to a local Ollama server. Ollama ignores it,
 * but Claude Code refuses to start without one.
 */
export const OLLAMA_AUTH_TOKEN = 'ollama';

export interface AgentContext {
  /** Folder of the active project; empty or absent when none is open. */
  cwd?: string | null;
  /** Ollama model for the agents; empty means the agent's own default. */
  model?: string | null;
  /** Address of the Ollama server; empty means the local default. */
  ollamaUrl?: string | null;
}

/** "cd '<folder>' && " for an open project, else "". */
export function cdPrefix(cwd: string | null | undefined): string {
  return cwd ? `cd ${shellQuote(cwd)} && ` : '';
}

/** `claude`, or `claude` pointed at model M of the Ollama server at `url`. */
export function claudeCommand(model: string, url: string): string {
  if (!model) return 'claude';
  return (
    `ANTHROPIC_BASE_URL=${shellQuote(url)} ANTHROPIC_AUTH_TOKEN=${shellQuote(OLLAMA_AUTH_TOKEN)} ` +
    `ANTHROPIC_MODEL=${shellQuote(model)} claude`
  );
}

/** `aider`, or `aider` pointed at model M of the Ollama server at `url`. */
export function aiderCommand(model: string, url: string): string {
  if (!model) return 'aider';
  return `OLLAMA_API_BASE=${shellQuote(url)} aider --model ${shellQuote(`ollama_chat/${model}`)}`;
}

export interface Shortcut {
  command: '/claude' | '/aider' | '/help';
  description: string;
}

/** The shortcuts whose command starts with `text`, while the text looks like a shortcut being typed. */
export function suggestionsFor(text: string, model: string | null | undefined): Shortcut[] {
  if (!text.startsWith('/') || text.length >= 10) return [];
  const withModel = (name: string) => (model ? `${name} + ${model}` : name);
  const all: Shortcut[] = [
    { command: '/claude', description: withModel('Claude Code') },
    { command: '/aider', description: withModel('Aider') },
    { command: '/help', description: 'Show available commands' },
  ];
  return all.filter((shortcut) => shortcut.command.startsWith(text));
}

const ESC = '\x1b';

/** The shortcut list as shown in the terminal (not sent to the shell). */
export function helpText(model: string | null | undefined): string {
  const suffix = model ? ` (${model})` : '';
  return [
    '',
    `${ESC}[1;35m  Brindlewick Commands${ESC}[0m`,
    '',
    `  ${ESC}[36m/claude${ESC}[0m   Start Claude Code${suffix}`,
    `  ${ESC}[36m/aider${ESC}[0m    Start Aider${suffix}`,
    `  ${ESC}[36m/help${ESC}[0m     Show this help`,
    '',
  ].join('\r\n');
}

export interface SubmitPlan {
  /** Bytes for the shell. */
  send: string;
  /** Text shown in the pane a moment later, after the shell's new prompt. */
  show?: string;
}

/** A value of an agent line that holds a control character, which the terminal would act on. */
export interface RefusedSubmit {
  refused: 'folder' | 'model' | 'ollamaUrl';
  /** The first such character, as "U+0015". */
  code: string;
}

/** The first value that cannot be typed into a command line safely, or null. */
function unsafeValue(values: readonly (readonly [RefusedSubmit['refused'], string | null | undefined])[]): RefusedSubmit | null {
  for (const [refused, value] of values) {
    const checked = terminalSafeText(value ?? '', 'value');
    if (!checked.ok) return { refused, code: checked.code };
  }
  return null;
}

/** What submitting the command bar sends; null when there is nothing to send. */
export function planSubmit(text: string, context: AgentContext): SubmitPlan | RefusedSubmit | null {
  const command = text.trim();
  if (!command) return null;
  const model = context.model ?? '';
  const url = context.ollamaUrl || DEFAULT_OLLAMA_URL;
  if (command === '/claude' || command === '/aider') {
    const values = [
      ['folder', context.cwd],
      ['model', model],
      ['ollamaUrl', model ? url : ''],
    ] as const;
    const refused = unsafeValue(values);
    if (refused) return refused;
  }
  switch (command) {
    case '/help':
      return { send: 'echo ""\r', show: helpText(model) };
    case '/claude':
      return { send: `${cdPrefix(context.cwd)}${claudeCommand(model, url)}\r` };
    case '/aider':
      return { send: `${cdPrefix(context.cwd)}${aiderCommand(model, url)}\r` };
    default:
      // The user's own line, sent as typed.
      return { send: `${command}\r` };
  }
}
