// One turn of the conversation: up to three passes of tool calls applied to the project, each
// followed by a report of the results to the model, and a plain streamed answer when the tool
// path fails.
import type { Item, Project } from '../tasks';
import { applyToolCalls, resultLine, type ToolResult, type ToolStoreActions } from './applyTools';
import { isCancellation, ToolsUnsupportedError, type ChatTurn, type LlmClient } from './client';
import type { ChatSession } from './chatSession';
import { buildSystemPrompt } from './systemPrompt';
import { buildTools } from './tools';
import { languageName, messagesFor } from './toolTexts';

export const MAX_TOOL_PASSES = 3;

export interface SendContext {
  chat: ChatSession;
  client: Pick<LlmClient, 'sendWithTools' | 'sendMessage'>;
  /** The interface language code. */
  lang: string;
  /** The open project as it is now (read again after every pass). */
  project: () => Project | null;
  store: ToolStoreActions;
  /** Switches to the terminal, types the delegation prompt and marks the item in progress. */
  delegateItem?: (item: Item) => void;
}

const errorMessage = (error: unknown) => (error instanceof Error ? error.message : String(error));

function shown(reply: string, results: readonly ToolResult[]): string {
  const lines = results.map(resultLine).join('\n');
  return reply ? `${reply}\n\n${lines}` : lines;
}

/** Sends the user's text and writes the answer into the chat. Never rejects. */
export async function sendToAssistant(text: string, context: SendContext): Promise<void> {
  const { chat, client, lang, store } = context;
  const history: ChatTurn[] = chat.messages.map(({ role, content }) => ({ role, content }));
  chat.add('user', text);
  chat.add('assistant', '');
  const out = chat.writer();
  const token = chat.beginSend();

  const requestMessages: ChatTurn[] = [...history, { role: 'user', content: text }];
  const systemPrompt = buildSystemPrompt(context.project(), languageName(lang));
  const tools = buildTools(lang);
  const texts = messagesFor(lang);
  try {
    try {
      const messages = [...requestMessages];
      const allResults: ToolResult[] = [];
      let reply = '';
      for (let pass = 0; pass < MAX_TOOL_PASSES; pass++) {
        // A streaming provider shows the text of each pass as it comes.
        const answer = await client.sendWithTools(messages, systemPrompt, tools, (soFar) =>
          out.setLastAssistant(allResults.length > 0 ? shown(soFar, allResults) : soFar),
        );
        if (answer.text) reply = answer.text;
        if (answer.toolCalls.length === 0) break;

        const project = context.project();
        const applied = applyToolCalls(
          answer.toolCalls.filter((call) => call.name !== 'delegate_task'),
          store,
          lang,
          project?.phases.map((phase) => phase.id),
        );
        const delegated = answer.toolCalls
          .filter((call) => call.name === 'delegate_task')
          .map((call): ToolResult => {
            const itemId = call.arguments?.item_id;
            const item = context.project()?.items.find((candidate) => candidate.id === itemId);
            if (item && context.delegateItem) {
              context.delegateItem(item);
              return { tool: call.name, success: true, message: `Task "${item.title}" delegated to Claude Code` };
            }
            return { tool: call.name, success: false, message: 'Task not found' };
          });
        const results = [...applied, ...delegated];
        allResults.push(...results);

        messages.push(
          { role: 'assistant', content: answer.text || 'Tools executed.' },
          {
            role: 'user',
            content: `${texts.followUpHeading}\n${results.map(resultLine).join('\n')}\n\n${texts.followUpRequest}`,
          },
        );
        out.setLastAssistant(shown(reply, allResults));
      }
      out.setLastAssistant(allResults.length > 0 ? shown(reply, allResults) : reply || '...');
    } catch (error) {
      if (isCancellation(error)) return;
      // A local model that cannot call tools answers in text; the panel says why nothing changed.
      if (error instanceof ToolsUnsupportedError) out.noteToolsRefused();
      else console.error('[AI Tool Call Error]', error);
      out.setLastAssistant('');
      try {
        await client.sendMessage(requestMessages, systemPrompt, (soFar) => out.setLastAssistant(soFar));
      } catch (fallbackError) {
        if (!isCancellation(fallbackError)) out.setLastAssistant(`Error: ${errorMessage(fallbackError)}`);
      }
    }
  } finally {
    chat.endSend(token);
  }
}
