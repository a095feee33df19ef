// The three handlers that hand work to a coding agent in a terminal: delegate an item, delegate a
// phase, start the agent. They keep no state; their effects are the typed text and status changes.
import type { Item, Phase, Project } from '../types';
import { aiderDelegationLine, claudeLaunchLine, startAgentLine } from './agentLines';
import { buildItemPrompt, buildPhasePrompt, phaseTopLevelItems, techStackSummary, type PromptContext } from './prompts';

/** The terminal view gets this long to show its terminal before anything is typed. */
export const TYPE_DELAY_MS = 100;
/** Claude Code gets this long to start before it is given the prompt. */
export const AGENT_START_MS = 2000;

export interface AgentSettings {
  codeAgent: string;
  codeAgentModel: string;
  ollamaUrl: string;
  appLang: string;
}

export interface TimedWrite {
  /** Milliseconds after the handler has built its text. */
  afterMs: number;
  /** Ends with one line feed. */
  text: string;
}

/** What a delegation types, and when. */
export function delegationWrites(prompt: string, settings: AgentSettings, projectPath: string): TimedWrite[] {
  const model = settings.codeAgentModel;
  if (settings.codeAgent === 'aider' && model) {
    return [{ afterMs: TYPE_DELAY_MS, text: `${aiderDelegationLine(prompt, model, projectPath, settings.ollamaUrl)}\n` }];
  }
  if (settings.codeAgent === 'claude-code' && model) {
    return [
      { afterMs: TYPE_DELAY_MS, text: `${claudeLaunchLine(model, settings.ollamaUrl)}\n` },
      { afterMs: TYPE_DELAY_MS + AGENT_START_MS, text: `${prompt}\n` },
    ];
  }
  // For an agent already running in the focused terminal.
  return [{ afterMs: TYPE_DELAY_MS, text: `${prompt}\n` }];
}

export interface DelegationDeps {
  /** The active project and the settings at the moment of the call. */
  current(): { project: Project | null; settings: AgentSettings };
  detectTechStack(projectPath: string): Promise<string>;
  showTerminal(): void;
  /** Types into the focused terminal and answers its id; nothing (null) when there is none. */
  type(text: string): string | null | void;
  /** The items a delegation handed to the coding agent in terminal `terminalId`, once its first text was typed there. */
  delegated?(itemIds: readonly string[], terminalId: string): void;
  setItemStatus(itemId: string, status: string): void;
  schedule?(afterMs: number, run: () => void): void;
}

export interface DelegationHandlers {
  delegateItem(item: Item): Promise<void>;
  delegatePhase(phase: Phase): Promise<void>;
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

  const send = (prompt: string, project: Project, settings: AgentSettings, itemIds: readonly string[]) => {
    deps.showTerminal();
    delegationWrites(prompt, settings, project.path).forEach((write, index) =>
      schedule(write.afterMs, () => {
        const terminal = deps.type(write.text);
        if (index === 0 && terminal) deps.delegated?.(itemIds, terminal);
      }),
    );
  };

  return {
    async delegateItem(item) {
      const { project, settings } = deps.current();
      if (!project) return;
      const prompt = buildItemPrompt(item, await context(project, settings.appLang));
      send(prompt, project, settings, [item.id]);
      deps.setItemStatus(item.id, 'in_progress');
    },
    async delegatePhase(phase) {
      const { project, settings } = deps.current();
      if (!project) return;
      const prompt = buildPhasePrompt(phase, await context(project, settings.appLang));
      const items = phaseTopLevelItems(phase, project.items);
      send(
        prompt,
        project,
        settings,
        items.filter((item) => item.status !== 'done').map((item) => item.id),
      );
      for (const item of items) {
        if (item.status === 'open') deps.setItemStatus(item.id, 'in_progress');
      }
    },
    startAgent() {
      const { project, settings } = deps.current();
      deps.showTerminal();
      const line = startAgentLine(settings.codeAgent, settings.codeAgentModel, project?.path ?? null, settings.ollamaUrl);
      schedule(TYPE_DELAY_MS, () => deps.type(`${line}\n`));
    },
  };
}
