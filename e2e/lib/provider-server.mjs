// A local stand-in for the language-model providers in end-to-end tests: it answers the Ollama
// chat and model-list requests (which the app forwards from the page) and the OpenAI Chat
// Completions request, from a script of replies, and lets the app's page (origin app://localhost)
// call it.
import http from 'node:http';

export async function startProviderServer() {
  const requests = [];
  const chatReplies = [];
  const server = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
    res.setHeader(
      'Access-Control-Allow-Headers',
      'content-type, authorization, x-api-key, anthropic-version, anthropic-dangerous-direct-browser-access',
    );
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      res.end();
      return;
    }
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      let json;
      try {
        json = JSON.parse(body);
      } catch {
        json = undefined;
      }
      requests.push({ method: req.method, url: req.url, headers: req.headers, json });
      if (req.url === '/api/tags') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ models: [{ name: 'llama3.2:3b' }] }));
        return;
      }
      const reply = chatReplies.shift();
      if (!reply) {
        res.writeHead(500, { 'Content-Type': 'text/plain' });
        res.end('no reply scripted');
        return;
      }
      res.writeHead(reply.status ?? 200, { 'Content-Type': reply.contentType ?? 'application/json' });
      if (reply.pieces) {
        // Written one by one; a function is waited for before the next piece.
        void (async () => {
          for (const piece of reply.pieces) {
            if (typeof piece === 'function') await piece();
            else res.write(piece);
          }
          res.end();
        })();
        return;
      }
      res.end(typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    /** Queues replies for the chat requests (model lists are answered by themselves). */
    reply: (...replies) => chatReplies.push(...replies),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

/** An OpenAI Chat Completions reply with tool calls. */
export const openAiToolCalls = (content, calls) => ({
  body: {
    choices: [
      {
        message: {
          content,
          tool_calls: calls.map(([name, args], i) => ({
            id: `call_${i}`,
            type: 'function',
            function: { name, arguments: JSON.stringify(args) },
          })),
        },
      },
    ],
  },
});

/** An Ollama chat reply streamed as JSON lines: one line per message piece, the last one done. */
export const ollamaLines = (...pieces) => ({
  contentType: 'application/x-ndjson',
  body: pieces
    .map((message, i) => `${JSON.stringify({ message: { role: 'assistant', content: '', ...message }, done: i === pieces.length - 1 })}\n`)
    .join(''),
});

/** The same, written piece by piece: `gate` (a function answering a promise) holds the rest back. */
export const ollamaLinesHeld = (before, gate, after) => ({
  contentType: 'application/x-ndjson',
  pieces: [
    ...before.map((message) => `${JSON.stringify({ message: { role: 'assistant', ...message }, done: false })}\n`),
    gate,
    ...after.map((message, i) => `${JSON.stringify({ message: { role: 'assistant', ...message }, done: i === after.length - 1 })}\n`),
  ],
});

/** An Ollama tool call as its chat API writes it: the arguments an object. */
export const ollamaCall = (name, args) => ({ function: { name, arguments: args } });
