// The three handlers that hand work to a coding agent in a terminal: delegate an item, delegate a
// phase, start the agent. They keep no state; their effects are the typed text and status changes.
//
// A prompt is typed as it is only into a terminal whose foreground program is the chosen agent.
// Anywhere else a shell would read it, and every line of a task's description would run as a
// command; there the agent is started with the prompt as one quoted argument instead: in the focused
// terminal when its shell waits at its prompt, else in a new tab.
import type { TerminalActivity } from '../lib/commands';
import type { Item, Phase, Project } from '../project/types';
import { agentProgram, delegationLine, startAgentLine, type AgentProgram } from './agentLines';
import { buildItemPrompt, buildPhasePrompt, phaseTopLevelItems, techStackSummary, type PromptContext } from './prompts';

/** The terminal view gets this long to show its terminal before the start-agent line is typed. */
export const TYPE_DELAY_MS = 100;

export interface AgentSettings {
  codeAgent: string;
  codeAgentModel: string;
  ollamaUrl: string;
  appLang: string;
}

/** A terminal tab as a delegation sees it. */
export interface TerminalTarget {
  id: string;
  /** The tab's name, as the user knows it. */
  name: string;
  /** What the host reports it is doing; undefined when it reported nothing for it. */
  activity?: TerminalActivity;
}

/** Why nothing was typed: no agent chosen or found, a setting that cannot be typed, no terminal started. */
export type NotSentReason = 'noAgent' | 'unsafeValue' | 'noTerminal';

export type DeliveryPlan =
  | { kind: 'refused'; reason: Exclude<NotSentReason, 'noTerminal'> }
  /** The agent runs in that terminal and takes the prompt as its input. */
  | { kind: 'prompt'; agent: AgentProgram; terminal: TerminalTarget; text: string }
  /** A line that starts the agent with the prompt, in the focused terminal or (null) a new tab. */
  | { kind: 'line'; agent: AgentProgram; terminal: TerminalTarget | null; text: string };

const runs = (activity: TerminalActivity | undefined, program: string) =>
  (activity?.state === 'running' || activity?.state === 'waiting') && activity.program === program;

/** The shell holds the foreground: nothing runs, or the last program just ended. */
const shellAtPrompt = (activity: TerminalActivity | undefined) => activity?.state === 'idle' || activity?.state === 'done';

export interface DeliveryInput {
  prompt: string;
  settings: AgentSettings;
  projectPath: string;
  /** Whether the chosen agent's program is found. */
  installed: boolean;
  /** The focused terminal, or null when there is no tab. */
  focused: TerminalTarget | null;
}

/** Where the prompt goes and as what. Every text ends with one line feed (Enter). */
export function planDelivery({ prompt, settings, projectPath, installed, focused }: DeliveryInput): DeliveryPlan {
  const agent = agentProgram(settings.codeAgent);
  if (!agent) return { kind: 'refused', reason: 'noAgent' };
  if (focused && runs(focused.activity, agent)) return { kind: 'prompt', agent, terminal: focused, text: `${prompt}\n` };
  if (!installed) return { kind: 'refused', reason: 'noAgent' };
  const line = delegationLine(agent, prompt, settings.codeAgentModel, projectPath, settings.ollamaUrl);
  if (typeof line !== 'string') return { kind: 'refused', reason: 'unsafeValue' };
  const target = focused && shellAtPrompt(focused.activity) ? focused : null;
  return { kind: 'line', agent, terminal: target, text: `${line}\n` };
}

export type DelegationOutcome =
  { sent: true; agent: AgentProgram; terminal: string } | { sent: false; reason: NotSentReason | 'noProject' };

/** Where a delegation would go now, for the user to confirm. */
export type DelegationPreview =
  | { sendable: true; agent: AgentProgram; target: 'agent' | 'shell' | 'newTab'; terminalName: string | null }
  | { sendable: false; reason: NotSentReason | 'noProject' };

/** The terminals of the window, as delegation needs them. */
export interface DelegationTerminals {
  /** The focused tab once its shell runs, with what the host reports for it now; null when there is no tab. */
  focused(): Promise<TerminalTarget | null>;
  /** Opens a new tab and answers its id once its shell runs; null when it did not start. */
  open(): Promise<string | null>;
  /** Types the text into the terminal as one paste, a closing line feed as Enter; false when it is gone. */
  write(id: string, text: string): boolean;
}

export interface DelegationDeps {
  /** The active project and the settings at the moment of the call. */
  current(): { project: Project | null; settings: AgentSettings };
  detectTechStack(projectPath: string): Promise<string>;
  /** Whether the program is found on the search path. */
  toolInstalled(program: AgentProgram): Promise<boolean>;
  showTerminal(): void;
  terminals: DelegationTerminals;
  /** Types into the focused terminal (the start-agent line). */
  type(text: string): unknown;
  /** The items a delegation handed to the coding agent in terminal `terminalId`. */
  delegated?(itemIds: readonly string[], terminalId: string): void;
  setItemStatus(itemId: string, status: string): void;
  schedule?(afterMs: number, run: () => void): void;
}

export interface DelegationHandlers {
  delegateItem(item: Item): Promise<DelegationOutcome>;
  delegatePhase(phase: Phase): Promise<DelegationOutcome>;
  /** Where delegating the item would go now; types nothing. */
  previewItem(item: Item): Promise<DelegationPreview>;
  startAgent(): void;
}

export function createDelegation(deps: DelegationDeps): DelegationHandlers {
  const schedule = deps.schedule ?? ((afterMs, run) => void setTimeout(run, afterMs));

  const context = async (project: Project, language: string): Promise<PromptContext> => {
    let detected = '{}';
    try {
      detected = await deps.detectTechStack(project.path);
    } catch (error) {
      console.warn('[Delegation] detect_tech_stack failed:', error);
    }
    return {
      projectName: project.name,
      projectPath: project.path,
      items: project.items,
      notes: project.notes,
      techStack: techStackSummary(detected),
      language,
    };
  };

  const installed = async (settings: AgentSettings) => {
    const agent = agentProgram(settings.codeAgent);
    if (!agent) return false;
    try {
      return await deps.toolInstalled(agent);
    } catch (error) {
      console.warn('[Delegation] cannot tell whether the agent is installed:', error);
      return false;
    }
  };

  const plan = async (prompt: string, project: Project, settings: AgentSettings) => {
    const [found, focused] = await Promise.all([installed(settings), deps.terminals.focused()]);
    return planDelivery({ prompt, settings, projectPath: project.path, installed: found, focused });
  };

  /** Types the prompt where the plan says; the outcome tells whether it went out. */
  const send = async (
    prompt: string,
    project: Project,
    settings: AgentSettings,
    itemIds: readonly string[],
  ): Promise<DelegationOutcome> => {
    // Nothing is typed, and the view stays where the user clicked, when there is no agent to take the prompt.
    if (!agentProgram(settings.codeAgent)) return { sent: false, reason: 'noAgent' };
    const planned = await plan(prompt, project, settings);
    if (planned.kind === 'refused') return { sent: false, reason: planned.reason };
    deps.showTerminal();
    const terminal = planned.terminal?.id ?? (await deps.terminals.open());
    if (!terminal || !deps.terminals.write(terminal, planned.text)) return { sent: false, reason: 'noTerminal' };
    deps.delegated?.(itemIds, terminal);
    return { sent: true, agent: planned.agent, terminal };
  };

  return {
    async delegateItem(item) {
      const { project, settings } = deps.current();
      if (!project) return { sent: false, reason: 'noProject' };
      const prompt = buildItemPrompt(item, await context(project, settings.appLang));
      const outcome = await send(prompt, project, settings, [item.id]);
      if (outcome.sent) deps.setItemStatus(item.id, 'in_progress');
      return outcome;
    },
    async delegatePhase(phase) {
      const { project, settings } = deps.current();
      if (!project) return { sent: false, reason: 'noProject' };
      const prompt = buildPhasePrompt(phase, await context(project, settings.appLang));
      const items = phaseTopLevelItems(phase, project.items);
      const outcome = await send(
        prompt,
        project,
        settings,
        items.filter((item) => item.status !== 'done').map((item) => item.id),
      );
      if (!outcome.sent) return outcome;
      for (const item of items) {
        if (item.status === 'open') deps.setItemStatus(item.id, 'in_progress');
      }
      return outcome;
    },
    async previewItem(item) {
      const { project, settings } = deps.current();
      if (!project) return { sendable: false, reason: 'noProject' };
      if (!agentProgram(settings.codeAgent)) return { sendable: false, reason: 'noAgent' };
      // The prompt's text does not change where it goes; only its being there does.
      const planned = await plan(item.title, project, settings);
      if (planned.kind === 'refused') return { sendable: false, reason: planned.reason };
      const target = planned.kind === 'prompt' ? 'agent' : planned.terminal ? 'shell' : 'newTab';
      return { sendable: true, agent: planned.agent, target, terminalName: planned.terminal?.name ?? null };
    },
    startAgent() {
      const { project, settings } = deps.current();
      deps.showTerminal();
      const line = startAgentLine(settings.codeAgent, settings.codeAgentModel, project?.path ?? null, settings.ollamaUrl);
      schedule(TYPE_DELAY_MS, () => deps.type(`${line}\n`));
    },
  };
}
