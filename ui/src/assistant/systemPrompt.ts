// What the language model is told about itself and the open project.
import type { Project } from '../project';

const STATUS_MARKS: Readonly<Record<string, string>> = { open: ' ', in_progress: '~', done: 'x' };

function phaseListing(project: Project): string {
  if (project.phases.length === 0) return '(no phases)';
  return project.phases
    .map((phase) => {
      const items = project.items.filter((item) => item.phase === phase.id);
      const lines = items.map(
        (item) =>
          `  - [${STATUS_MARKS[item.status] ?? ' '}] "${item.title}" (id: ${item.id}, status: ${item.status}, type: ${item.type}, priority: ${item.priority})`,
      );
      return [`- "${phase.name}" (id: ${phase.id})`, ...(lines.length ? lines : ['  (no items)'])].join('\n');
    })
    .join('\n');
}

function documentListing(project: Project): string {
  if (project.notes.length === 0) return '(no documents)';
  return project.notes.map((note) => `- "${note.title}" (id: ${note.id}, category: ${note.category || 'notes'})`).join('\n');
}

/** The system prompt: who the assistant is, how it uses its tools, and the listing of the project. */
export function buildSystemPrompt(project: Project | null, language: string): string {
  const lines = [
    `You are a helpful development assistant for the project "${project?.name ?? 'Unknown'}".`,
    `Always respond in ${language}. If the user writes in a different language, respond in that language instead.`,
    'Be concise. Use Markdown for formatting.',
    'You can modify project data (phases, tasks, documents) using the available tools.',
    '',
    'IMPORTANT RULES FOR TOOL USAGE:',
    '- When asked to create a roadmap, phases, or tasks: you MUST use the tools (add_phase, add_item) for EVERY single phase and item. Do NOT just describe them in text.',
    '- Create phases first, then create items in those phases using add_item with the phase_id.',
    '- For new phases that you create: use a generated ID like "phase_" + timestamp. The system will assign the real ID.',
    '- You can make many tool calls in a single response. Always use tools instead of describing what you would do.',
    '- After executing tools, briefly confirm what you did.',
  ];
  if (project) {
    lines.push('', '## Phases & Items:', phaseListing(project), '', '## Documents:', documentListing(project));
  }
  return lines.join('\n');
}
