// @vitest-environment node
/// <reference types="node" />
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { isCancellation, LlmClient, ollamaBase, ToolsUnsupportedError, type ClientConfig, type ToolDefinition } from './client';
import { json, ndjson, sse, startProviderServer, text, type ProviderTestServer } from '../testing/providerTestServer';

let server: ProviderTestServer;
beforeAll(async () => {
  server = await startProviderServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
});

function client(config: Partial<ClientConfig>): LlmClient {
  return new LlmClient({
    provider: 'openai',
    apiKey: 'sk-test',
    model: '',
    temperature: null,
    ollamaUrl: server.url,
    apiBases: { openai: server.url, claude: server.url, google: server.url },
    ...config,
  });
}

const TOOLS: ToolDefinition[] = [
  {
    type: 'function',
    function: {
      name: 'add_phase',
      description: 'Creates a new phase',
      parameters: { type: 'object', properties: { name: { type: 'string', description: 'Name' } }, required: ['name'] },
    },
  },
];
const HISTORY = [
  { role: 'user' as const, content: 'Hi' },
  { role: 'assistant' as const, content: 'Hello!' },
  { role: 'user' as const, content: 'Plan it' },
];

/** Resolves once `check` holds; the server waits on it between pieces. */
function until(check: () => boolean): () => Promise<void> {
  return () =>
    new Promise<void>((resolve) => {
      const poll = () => (check() ? resolve() : setTimeout(poll, 2));
      poll();
    });
}

describe('requests', () => {
  it('sends each provider its path, headers and body', async () => {
    server.reply(
      json({ choices: [{ message: { content: 'ok' } }] }),
      json({ content: [] }),
      json({ candidates: [] }),
      ndjson('{"message":{"content":"ok"}}\n'),
    );
    await client({ provider: 'openai', model: 'gpt-4.1' }).sendWithTools(HISTORY, 'SYS', TOOLS);
    await client({ provider: 'claude', apiKey: 'ant-key', model: 'claude-opus-4-6' }).sendWithTools(HISTORY, 'SYS', TOOLS);
    await client({ provider: 'google', apiKey: 'g key', model: 'gemini-2.5-pro' }).sendWithTools(HISTORY, 'SYS', TOOLS);
    await client({ provider: 'ollama', apiKey: 'unused', model: 'mistral' }).sendWithTools(HISTORY, 'SYS', TOOLS);
    const [openai, claude, google, ollama] = server.requests;

    expect(openai.method).toBe('POST');
    expect(openai.url).toBe('/v1/chat/completions');
    expect(openai.headers['content-type']).toBe('application/json');
    expect(openai.headers.authorization).toBe('Bearer sk-test');
    expect(openai.json).toEqual({ model: 'gpt-4.1', messages: [{ role: 'system', content: 'SYS' }, ...HISTORY], tools: TOOLS });

    expect(claude.url).toBe('/v1/messages');
    expect(claude.headers['x-api-key']).toBe('ant-key');
    expect(claude.headers['anthropic-version']).toBe('2023-06-01');
    expect(claude.headers['anthropic-dangerous-direct-browser-access']).toBe('true');
    expect(claude.headers.authorization).toBeUndefined();
    expect(claude.json).toEqual({
      model: 'claude-opus-4-6',
      max_tokens: 4096,
      system: 'SYS',
      messages: HISTORY,
      tools: [{ name: 'add_phase', description: 'Creates a new phase', input_schema: TOOLS[0].function.parameters }],
    });

    expect(google.url).toBe('/v1beta/models/gemini-2.5-pro:generateContent?key=g%20key');
    expect(google.headers['x-api-key']).toBeUndefined();
    expect(google.json).toEqual({
      system_instruction: { parts: [{ text: 'SYS' }] },
      contents: [
        { role: 'user', parts: [{ text: 'Hi' }] },
        { role: 'model', parts: [{ text: 'Hello!' }] },
        { role: 'user', parts: [{ text: 'Plan it' }] },
      ],
      tools: [
        { functionDeclarations: [{ name: 'add_phase', description: 'Creates a new phase', parameters: TOOLS[0].function.parameters }] },
      ],
    });

    // Ollama is offered the tools unchanged and no key; it always streams.
    expect(ollama.url).toBe('/api/chat');
    expect(ollama.headers.authorization).toBeUndefined();
    expect(ollama.json).toEqual({
      model: 'mistral',
      messages: [{ role: 'system', content: 'SYS' }, ...HISTORY],
      stream: true,
      tools: TOOLS,
    });
  });

  it('asks for a stream without tools', async () => {
    server.reply(sse(''), sse(''), sse(''));
    await client({ provider: 'openai', model: 'gpt-4.1' }).sendMessage(HISTORY, 'SYS', () => {});
    await client({ provider: 'claude' }).sendMessage(HISTORY, 'SYS', () => {});
    await client({ provider: 'google', apiKey: 'k' }).sendMessage(HISTORY, 'SYS', () => {});
    const [openai, claude, google] = server.requests;
    expect(openai.json).toEqual({ model: 'gpt-4.1', messages: [{ role: 'system', content: 'SYS' }, ...HISTORY], stream: true });
    expect(claude.json).toMatchObject({ stream: true, model: 'claude-sonnet-4-6' });
    expect(claude.json.tools).toBeUndefined();
    expect(google.url).toBe('/v1beta/models/gemini-2.5-flash:streamGenerateContent?key=k&alt=sse');
    expect(google.json.tools).toBeUndefined();
  });

  it.each([
    ['openai', 'gpt-5-mini', 0.7, undefined],
    ['openai', 'gpt-4.1', 0.7, 0.7],
    ['openai', 'o3', 0.2, undefined],
    ['openai', 'o4-mini', 0.2, undefined],
    ['openai', 'gpt-4.1', null, undefined],
    ['claude', 'claude-opus-4-6', null, undefined],
    ['claude', 'claude-opus-4-6', 0, 0],
    ['google', 'gemini-2.5-pro', 0.3, 0.3],
    ['ollama', 'mistral', 0, 0],
    ['ollama', 'mistral', null, undefined],
  ] as const)('%s %s with temperature %s sends %s', async (provider, model, temperature, sent) => {
    server.reply(provider === 'ollama' ? ndjson('') : json({}));
    await client({ provider, model, temperature }).sendWithTools(HISTORY, 'SYS', TOOLS);
    const body = server.requests[0].json;
    const value =
      provider === 'google' ? body.generationConfig?.temperature : provider === 'ollama' ? body.options?.temperature : body.temperature;
    expect(value).toBe(sent);
    if (sent === undefined) expect(JSON.stringify(body)).not.toContain('temperature');
  });

  it('uses the default model when the settings hold none', async () => {
    server.reply(json({}), json({}), json({}), ndjson(''));
    for (const provider of ['openai', 'claude', 'google', 'ollama'] as const) {
      await client({ provider, model: '' }).sendWithTools(HISTORY, 'SYS', TOOLS);
    }
    const models = server.requests.map((r) => r.json.model ?? r.url.match(/models\/([^:]+)/)?.[1]);
    expect(models).toEqual(['gpt-5-mini', 'claude-sonnet-4-6', 'gemini-2.5-flash', 'llama3.2:3b']);
  });

  it('appends the Ollama path after removing trailing slashes', async () => {
    expect(ollamaBase('http://host:11434///')).toBe('http://host:11434');
    expect(ollamaBase('')).toBe('http://localhost:11434');
    server.reply(ndjson(''), ndjson(''));
    await client({ provider: 'ollama', ollamaUrl: `${server.url}//` }).sendMessage(HISTORY, 'S', () => {});
    await client({ provider: 'ollama', ollamaUrl: server.url }).sendMessage(HISTORY, 'S', () => {});
    expect(server.requests.map((r) => r.url)).toEqual(['/api/chat', '/api/chat']);
  });
});

describe('streamed replies', () => {
  it('joins server-sent event lines split across pieces and skips [DONE], other lines and bad data', async () => {
    const updates: string[] = [];
    const euro = Buffer.from('€');
    server.reply(
      sse(
        'event: message\ndata: {"choices":[{"delta":{"content":"Hel"}}]}\n\ndata: {"choices":[{"delta":',
        until(() => updates.length === 1),
        '{"content":"lo "}}]}\n\ndata: [DONE]\n\ndata: not json\n',
        'data: {"choices":[{"delta":{}}]}\ndata: {"choices":[{"delta":{"content":"',
        euro.subarray(0, 1),
        until(() => updates.length === 2),
        euro.subarray(1),
        '"}}]}\r\n\r\n',
        ': comment\ndata: {"choices":[{"delta":{"content":"!"}}]}',
        // A last event without a line break is never complete.
      ),
    );
    const reply = await client({ provider: 'openai' }).sendMessage(HISTORY, 'S', (so) => updates.push(so));
    expect(reply).toBe('Hello €');
    expect(updates).toEqual(['Hel', 'Hello ', 'Hello €']);
  });

  it('reads the text pieces of Anthropic and Google events', async () => {
    server.reply(
      sse(
        'event: message_start\ndata: {"type":"message_start","message":{}}\n\n',
        'data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"Gu"}}\n',
        'data: {"type":"content_block_delta","delta":{"text":"ten Tag"}}\ndata: {"type":"message_delta","delta":{"text":"x"}}\n',
      ),
      sse(
        'data: {"candidates":[{"content":{"parts":[{"text":"Mor"}]}}]}\r\n\r\n',
        'data: {"candidates":[{"content":{"parts":[{"text":"gen"}]}}]}\r\n',
      ),
    );
    expect(await client({ provider: 'claude' }).sendMessage(HISTORY, 'S', () => {})).toBe('Guten Tag');
    expect(await client({ provider: 'google' }).sendMessage(HISTORY, 'S', () => {})).toBe('Morgen');
  });

  it('reads Ollama lines split across pieces and parses the rest at the end', async () => {
    const updates: string[] = [];
    server.reply(
      ndjson(
        '{"message":{"role":"assistant","content":"Lo"}}\n{"message":{"content":"ca',
        until(() => updates.length === 1),
        'l"}}\n\nnot json\n{"done":false}\n',
        '{"message":{"content":" first"},"done":true}',
      ),
    );
    const reply = await client({ provider: 'ollama' }).sendMessage(HISTORY, 'S', (so) => updates.push(so));
    expect(reply).toBe('Local first');
    expect(updates).toEqual(['Lo', 'Local', 'Local first']);
  });
});

describe('tool replies', () => {
  it('reads text and tool calls of each provider', async () => {
    server.reply(
      json({
        choices: [
          {
            message: {
              content: null,
              tool_calls: [
                { id: 'a', type: 'function', function: { name: 'add_phase', arguments: '{"name":"MVP"}' } },
                { id: 'b', type: 'function', function: { name: 'toggle_item', arguments: '{"item_id":"i1"}' } },
              ],
            },
          },
        ],
      }),
      json({
        content: [
          { type: 'text', text: 'First ' },
          { type: 'tool_use', id: 't', name: 'add_phase', input: { name: 'Beta' } },
          { type: 'text', text: 'then more.' },
        ],
      }),
      json({ candidates: [{ content: { parts: [{ text: 'Sure. ' }, { functionCall: { name: 'delete_note' } }, { text: 'Done.' }] } }] }),
    );
    expect(await client({ provider: 'openai' }).sendWithTools(HISTORY, 'S', TOOLS)).toEqual({
      text: '',
      toolCalls: [
        { name: 'add_phase', arguments: { name: 'MVP' } },
        { name: 'toggle_item', arguments: { item_id: 'i1' } },
      ],
    });
    expect(await client({ provider: 'claude' }).sendWithTools(HISTORY, 'S', TOOLS)).toEqual({
      text: 'First then more.',
      toolCalls: [{ name: 'add_phase', arguments: { name: 'Beta' } }],
    });
    expect(await client({ provider: 'google' }).sendWithTools(HISTORY, 'S', TOOLS)).toEqual({
      text: 'Sure. Done.',
      toolCalls: [{ name: 'delete_note', arguments: {} }],
    });
  });

  it('streams the text of an Ollama tool reply and reads its tool calls, arguments as an object or a JSON text', async () => {
    const updates: string[] = [];
    server.reply(
      ndjson(
        '{"message":{"role":"assistant","content":"Plan"}}\n',
        until(() => updates.length === 1),
        '{"message":{"content":"ning.","tool_calls":[{"function":{"name":"add_phase","arguments":{"name":"MVP"}}}]}}\n',
        '{"message":{"content":"","tool_calls":[{"function":{"name":"add_item","arguments":"{\\"title\\":\\"Cart\\"}"}},',
        '{"function":{"name":"toggle_item","arguments":"not json"}},{"function":{"arguments":{}}}]},"done":true}',
      ),
    );
    const reply = await client({ provider: 'ollama' }).sendWithTools(HISTORY, 'S', TOOLS, (soFar) => updates.push(soFar));
    expect(updates).toEqual(['Plan', 'Planning.']);
    expect(reply).toEqual({
      text: 'Planning.',
      toolCalls: [
        { name: 'add_phase', arguments: { name: 'MVP' } },
        { name: 'add_item', arguments: { title: 'Cart' } },
        { name: 'toggle_item', arguments: {} },
      ],
    });
  });

  it('tells an Ollama model that cannot call tools from other refusals', async () => {
    const refusal = '{"error":"registry.ollama.ai/library/gemma:2b does not support tools"}';
    server.reply(text(refusal, 400), text('{"error":"model not found"}', 400), text(refusal, 400));
    const unsupported = await client({ provider: 'ollama' })
      .sendWithTools(HISTORY, 'S', TOOLS)
      .catch((e) => e);
    expect(unsupported).toBeInstanceOf(ToolsUnsupportedError);
    expect(unsupported.message).toBe('Ollama Error: 400');
    const other = await client({ provider: 'ollama' })
      .sendWithTools(HISTORY, 'S', TOOLS)
      .catch((e) => e);
    expect(other).not.toBeInstanceOf(ToolsUnsupportedError);
    expect(other.message).toBe('Ollama Error: 400');
    // Without tools the same answer is just a failed status.
    const plain = await client({ provider: 'ollama' })
      .sendMessage(HISTORY, 'S', () => {})
      .catch((e) => e);
    expect(plain).not.toBeInstanceOf(ToolsUnsupportedError);
  });

  it('fails on OpenAI tool arguments that are not JSON', async () => {
    server.reply(
      json({ choices: [{ message: { content: 'x', tool_calls: [{ function: { name: 'add_phase', arguments: '{"name":' } }] } }] }),
    );
    await expect(client({}).sendWithTools(HISTORY, 'S', TOOLS)).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('failures', () => {
  it.each([
    ['openai', 'OpenAI API Error: 401 {"error":"bad key"}'],
    ['claude', 'Claude API Error: 401 {"error":"bad key"}'],
    ['google', 'Google API Error: 401 {"error":"bad key"}'],
    ['ollama', 'Ollama Error: 401'],
  ] as const)('%s reports a failed status as "%s"', async (provider, message) => {
    server.reply(text('{"error":"bad key"}', 401), text('{"error":"bad key"}', 401));
    await expect(client({ provider }).sendWithTools(HISTORY, 'S', TOOLS)).rejects.toThrow(message);
    await expect(client({ provider }).sendMessage(HISTORY, 'S', () => {})).rejects.toThrow(message);
  });

  it('passes network failures on as they come', async () => {
    const closed = await startProviderServer();
    await closed.close();
    const error = await client({ provider: 'ollama', ollamaUrl: closed.url })
      .sendMessage(HISTORY, 'S', () => {})
      .catch((e) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect(isCancellation(error)).toBe(false);
  });
});

describe('cancellation', () => {
  it('cancels the running request when the next one starts, and on abort', async () => {
    const updates: string[] = [];
    const never = new Promise(() => {});
    server.reply(
      sse('data: {"choices":[{"delta":{"content":"partial"}}]}\n', () => never),
      json({ choices: [{ message: { content: 'second' } }] }),
      sse('data: {"choices":[{"delta":{"content":"third"}}]}\n', () => never),
    );
    const shared = client({});
    const first = shared.sendMessage(HISTORY, 'S', (so) => updates.push(so)).catch((e) => e);
    await until(() => updates.length === 1)();
    const second = await shared.sendWithTools(HISTORY, 'S', TOOLS);
    expect(second.text).toBe('second');
    expect(isCancellation(await first)).toBe(true);
    await server.requests[0].aborted;
    expect(updates).toEqual(['partial']);

    const third = shared.sendMessage(HISTORY, 'S', (so) => updates.push(so)).catch((e) => e);
    await until(() => updates.length === 2)();
    shared.abort();
    expect(isCancellation(await third)).toBe(true);
    await server.requests[2].aborted;
  });
});
