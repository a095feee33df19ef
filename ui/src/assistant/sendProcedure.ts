// One turn of the conversation: up to three passes of tool calls applied to the project, each
// followed by a report of the results to the model, and a plain streamed answer when the tool
// path fails. A call that would act outside the project's data (a task typed into a terminal for a
// coding agent) waits for the user's answer in the chat; the model learns what the user chose.
import type { Project } from '../project';
import { applyToolCalls, resultLine, type ToolResult, type ToolStoreActions } from './applyTools';
import { isCancellation, ToolsUnsupportedError, type ChatTurn, type LlmClient, type ToolCall } from './client';
import type { ChatSession } from './chatSession';
import type { AssistantDelegation, DelegationRequest } from './delegationRequest';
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
  /** Hands a task to the coding agent in a terminal. */
  delegation?: AssistantDelegation;
  /**
   * Asks the user in the chat whether to send; true for "Send". Rejects with an AbortError when the
   * reply is stopped meanwhile.
   */
  confirm?: (request: DelegationRequest) => Promise<boolean>;
}

const errorMessage = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A `delegate_task` call: checked, confirmed by the user, then sent; the result says which of these happened. */
async function delegate(call: ToolCall, context: SendContext): Promise<ToolResult> {
  const texts = messagesFor(context.lang);
  const failed = (message: string): ToolResult => ({ tool: call.name, success: false, message });
  const itemId = call.arguments?.item_id;
  const item = context.project()?.items.find((candidate) => candidate.id === itemId);
  const { delegation, confirm } = context;
  if (!item || !delegation || !confirm) return failed('Task not found');
  const check = await delegation.check(item);
  if (!check.ok) return failed(texts.delegationFailed(item.title, check.reason));
  if (!(await confirm({ title: item.title, agent: check.agent, terminal: check.terminal }))) {
    return failed(texts.delegationDeclined(item.title, check.agent));
  }
  const outcome = await delegation.send(item);
  if (!outcome.sent) return failed(texts.delegationFailed(item.title, outcome.reason));
  return { tool: call.name, success: true, message: `Task "${item.title}" delegated to ${outcome.agent}` };
}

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
        // One question at a time, in the order of the calls.
        const delegated: ToolResult[] = [];
        for (const call of answer.toolCalls) {
          if (call.name !== 'delegate_task') continue;
          out.setLastAssistant(shown(reply, [...allResults, ...applied, ...delegated]));
          delegated.push(await delegate(call, context));
        }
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
