// The client of one language-model provider: a streamed chat reply and a reply with tool calls,
// built and read the way each provider's HTTP API expects. The page makes the requests itself.
import type { LlmProvider } from '../shell/settings';
import { ollamaBase, ollamaFetch } from '../shell/settings';
import { effectiveModel, temperatureToSend } from './providers';
import { parseJsonOrSkip, readJsonLinesText, readServerSentText } from './streamLines';

export interface ChatTurn {
  role: 'user' | 'assistant';
  content: string;
}

export interface ToolDefinition {
  type: 'function';
  function: { name: string; description: string; parameters: Record<string, unknown> };
}

export interface ToolCall {
  name: string;
  arguments: Record<string, unknown>;
}

export interface ToolReply {
  text: string;
  toolCalls: ToolCall[];
}

type HostedProvider = Exclude<LlmProvider, 'ollama'>;

/** The providers' documented API addresses. */
export const API_BASES: Readonly<Record<HostedProvider, string>> = {
  openai: 'https://api.openai.com',
  claude: 'https://api.anthropic.com',
  google: 'https://generativelanguage.googleapis.com',
};

export interface ClientConfig {
  provider: LlmProvider;
  /** The settings' key for this provider, or "". */
  apiKey: string;
  /** "" for the provider's default model. */
  model: string;
  temperature: number | null;
  ollamaUrl: string;
  /** Other addresses for the hosted providers' APIs (the tests' local server). */
  apiBases?: Partial<Record<HostedProvider, string>>;
}

const ERROR_PREFIX: Readonly<Record<HostedProvider, string>> = {
  openai: 'OpenAI API Error: ',
  claude: 'Claude API Error: ',
  google: 'Google API Error: ',
};

/**
 * The local server refused the tools because the chosen model cannot call them; the caller asks
 * again without tools.
 */
export class ToolsUnsupportedError extends Error {
  override name = 'ToolsUnsupportedError';
}

/** True for the error a cancelled request ends with; callers do not report it. */
export function isCancellation(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/** The Ollama server's address without trailing slashes; an empty setting means the local server. */
export { ollamaBase };

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const at = (value: unknown, ...path: (string | number)[]): unknown =>
  path.reduce<unknown>((node, key) => (isObject(node) || Array.isArray(node) ? (node as never)[key] : undefined), value);
const textAt = (value: unknown, ...path: (string | number)[]): string | undefined => {
  const found = at(value, ...path);
  return typeof found === 'string' ? found : undefined;
};

interface PreparedRequest {
  url: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
}

export class LlmClient {
  private config: ClientConfig;
  private inFlight: AbortController | undefined;

  constructor(config: ClientConfig) {
    this.config = config;
  }

  /** Takes new settings; a request in flight goes on with the old ones. */
  setConfig(config: ClientConfig): void {
    this.config = config;
  }

  /** Cancels the request in flight, if any. */
  abort(): void {
    this.inFlight?.abort();
    this.inFlight = undefined;
  }

  /** A streamed reply; `onUpdate` receives the reply so far after every received piece. */
  async sendMessage(messages: readonly ChatTurn[], systemPrompt: string, onUpdate: (text: string) => void): Promise<string> {
    const signal = this.begin();
    const { provider } = this.config;
    if (provider === 'ollama') return this.ollamaChat(messages, systemPrompt, onUpdate, signal);
    const request = this.hostedRequest(provider, messages, systemPrompt, undefined, true);
    const response = await this.post(provider, request, signal);
    if (!response.body) throw new Error('No response body');
    switch (provider) {
      case 'openai':
        return readServerSentText(response.body, (event) => textAt(event, 'choices', 0, 'delta', 'content'), onUpdate);
      case 'claude':
        return readServerSentText(
          response.body,
          (event) => (textAt(event, 'type') === 'content_block_delta' ? textAt(event, 'delta', 'text') : undefined),
          onUpdate,
        );
      case 'google':
        return readServerSentText(response.body, (event) => textAt(event, 'candidates', 0, 'content', 'parts', 0, 'text'), onUpdate);
    }
  }

  /**
   * A reply that may call tools. Ollama streams it: `onUpdate` receives its text so far after every
   * received piece (the other providers answer at once and never call it). A model of the local
   * server that cannot call tools fails with ToolsUnsupportedError.
   */
  async sendWithTools(
    messages: readonly ChatTurn[],
    systemPrompt: string,
    tools: readonly ToolDefinition[],
    onUpdate: (text: string) => void = () => {},
  ): Promise<ToolReply> {
    const signal = this.begin();
    const { provider } = this.config;
    if (provider === 'ollama') return this.ollamaToolChat(messages, systemPrompt, tools, onUpdate, signal);
    const request = this.hostedRequest(provider, messages, systemPrompt, tools, false);
    const reply: unknown = await (await this.post(provider, request, signal)).json();
    switch (provider) {
      case 'openai':
        return openAiToolReply(reply);
      case 'claude':
        return anthropicToolReply(reply);
      case 'google':
        return googleToolReply(reply);
    }
  }

  private begin(): AbortSignal {
    this.inFlight?.abort();
    const controller = new AbortController();
    this.inFlight = controller;
    return controller.signal;
  }

  private hostedRequest(
    provider: HostedProvider,
    messages: readonly ChatTurn[],
    systemPrompt: string,
    tools: readonly ToolDefinition[] | undefined,
    stream: boolean,
  ): PreparedRequest {
    const { apiKey, temperature } = this.config;
    const model = effectiveModel(provider, this.config.model);
    const base = (this.config.apiBases?.[provider] ?? API_BASES[provider]).replace(/\/+$/, '');
    const temp = temperatureToSend(provider, model, temperature);
    const turns = messages.map(({ role, content }) => ({ role, content }));
    switch (provider) {
      case 'openai': {
        const body: Record<string, unknown> = { model, messages: [{ role: 'system', content: systemPrompt }, ...turns] };
        if (temp !== undefined) body.temperature = temp;
        if (tools) body.tools = tools;
        if (stream) body.stream = true;
        return {
          url: `${base}/v1/chat/completions`,
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${apiKey}` },
          body,
        };
      }
      case 'claude': {
        const body: Record<string, unknown> = { model, max_tokens: 4096, system: systemPrompt, messages: turns };
        if (temp !== undefined) body.temperature = temp;
        if (tools) {
          body.tools = tools.map(({ function: fn }) => ({ name: fn.name, description: fn.description, input_schema: fn.parameters }));
        }
        if (stream) body.stream = true;
        return {
          url: `${base}/v1/messages`,
          headers: {
            'Content-Type': 'application/json',
            'x-api-key': apiKey,
            'anthropic-version': '2023-06-01',
            'anthropic-dangerous-direct-browser-access': 'true',
          },
          body,
        };
      }
      case 'google': {
        const body: Record<string, unknown> = {
          system_instruction: { parts: [{ text: systemPrompt }] },
          contents: turns.map(({ role, content }) => ({ role: role === 'assistant' ? 'model' : 'user', parts: [{ text: content }] })),
        };
        if (temp !== undefined) body.generationConfig = { temperature: temp };
        if (tools) {
          body.tools = [
            {
              functionDeclarations: tools.map(({ function: fn }) => ({
                name: fn.name,
                description: fn.description,
                parameters: fn.parameters,
              })),
            },
          ];
        }
        const method = stream ? 'streamGenerateContent' : 'generateContent';
        const query = `key=${encodeURIComponent(apiKey)}${stream ? '&alt=sse' : ''}`;
        return {
          url: `${base}/v1beta/models/${encodeURIComponent(model)}:${method}?${query}`,
          headers: { 'Content-Type': 'application/json' },
          body,
        };
      }
    }
  }

  private async post(provider: HostedProvider, request: PreparedRequest, signal: AbortSignal): Promise<Response> {
    const response = await fetch(request.url, {
      method: 'POST',
      headers: request.headers,
      body: JSON.stringify(request.body),
      signal,
    });
    if (!response.ok) throw new Error(`${ERROR_PREFIX[provider]}${response.status} ${await response.text()}`);
    return response;
  }

  private async ollamaRequest(
    messages: readonly ChatTurn[],
    systemPrompt: string,
    tools: readonly ToolDefinition[] | undefined,
    signal: AbortSignal,
  ): Promise<ReadableStream<Uint8Array>> {
    const { temperature } = this.config;
    const body: Record<string, unknown> = {
      model: effectiveModel('ollama', this.config.model),
      messages: [{ role: 'system', content: systemPrompt }, ...messages.map(({ role, content }) => ({ role, content }))],
      stream: true,
    };
    if (tools) body.tools = tools;
    if (temperature !== null && temperature !== undefined) body.options = { temperature };
    const response = await ollamaFetch(this.config.ollamaUrl, '/api/chat', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      signal,
    });
    if (!response.ok) {
      const detail = tools && response.status === 400 ? await response.text().catch(() => '') : '';
      if (/does not support tools/i.test(detail)) throw new ToolsUnsupportedError(`Ollama Error: ${response.status}`);
      throw new Error(`Ollama Error: ${response.status}`);
    }
    if (!response.body) throw new Error('No response body');
    return response.body;
  }

  private async ollamaChat(
    messages: readonly ChatTurn[],
    systemPrompt: string,
    onUpdate: (text: string) => void,
    signal: AbortSignal,
  ): Promise<string> {
    const body = await this.ollamaRequest(messages, systemPrompt, undefined, signal);
    return readJsonLinesText(body, (line) => textAt(line, 'message', 'content'), onUpdate);
  }

  /** Tool calls come in a line's `message.tool_calls`, their arguments an object (a JSON text is read too). */
  private async ollamaToolChat(
    messages: readonly ChatTurn[],
    systemPrompt: string,
    tools: readonly ToolDefinition[],
    onUpdate: (text: string) => void,
    signal: AbortSignal,
  ): Promise<ToolReply> {
    const body = await this.ollamaRequest(messages, systemPrompt, tools, signal);
    const toolCalls: ToolCall[] = [];
    const text = await readJsonLinesText(
      body,
      (line) => {
        const calls = at(line, 'message', 'tool_calls');
        for (const call of Array.isArray(calls) ? calls : []) {
          const name = textAt(call, 'function', 'name');
          if (!name) continue;
          const args = at(call, 'function', 'arguments');
          const parsed = typeof args === 'string' ? parseJsonOrSkip(args) : args;
          toolCalls.push({ name, arguments: isObject(parsed) ? parsed : {} });
        }
        return textAt(line, 'message', 'content');
      },
      onUpdate,
    );
    return { text, toolCalls };
  }
}

function openAiToolReply(reply: unknown): ToolReply {
  const message = at(reply, 'choices', 0, 'message');
  const calls = at(message, 'tool_calls');
  const toolCalls = (Array.isArray(calls) ? calls : []).map((call): ToolCall => {
    const args = at(call, 'function', 'arguments');
    // Arguments that are not valid JSON fail the whole reply with the parse error.
    const parsed: unknown = typeof args === 'string' ? JSON.parse(args) : (args ?? {});
    return { name: textAt(call, 'function', 'name') ?? '', arguments: isObject(parsed) ? parsed : {} };
  });
  return { text: textAt(message, 'content') ?? '', toolCalls };
}

function anthropicToolReply(reply: unknown): ToolReply {
  const blocks = at(reply, 'content');
  let text = '';
  const toolCalls: ToolCall[] = [];
  for (const block of Array.isArray(blocks) ? blocks : []) {
    const type = textAt(block, 'type');
    if (type === 'text') text += textAt(block, 'text') ?? '';
    else if (type === 'tool_use') {
      const input = at(block, 'input');
      toolCalls.push({ name: textAt(block, 'name') ?? '', arguments: isObject(input) ? input : {} });
    }
  }
  return { text, toolCalls };
}

function googleToolReply(reply: unknown): ToolReply {
  const parts = at(reply, 'candidates', 0, 'content', 'parts');
  let text = '';
  const toolCalls: ToolCall[] = [];
  for (const part of Array.isArray(parts) ? parts : []) {
    const piece = textAt(part, 'text');
    if (piece !== undefined) text += piece;
    const call = at(part, 'functionCall');
    if (isObject(call)) {
      const args = at(call, 'args');
      toolCalls.push({ name: textAt(call, 'name') ?? '', arguments: isObject(args) ? args : {} });
    }
  }
  return { text, toolCalls };
}
