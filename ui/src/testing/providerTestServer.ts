// A real HTTP server on the loopback interface for the assistant's tests: it records every request
/// <reference types="node" />
// and answers each with the next scripted reply, written piece by piece. A piece may be a function
// that the server waits for before writing on, so a test can make sure the client has read the
// pieces before it separately.
import http from 'node:http';
import type { AddressInfo } from 'node:net';

export type Piece = string | Uint8Array | (() => Promise<unknown> | unknown);

export interface ScriptedReply {
  status?: number;
  contentType?: string;
  pieces: Piece[];
}

export interface RecordedRequest {
  method: string;
  /** Path and query. */
  url: string;
  headers: http.IncomingHttpHeaders;
  body: string;
  /** Parsed body, or undefined when it is not JSON. */
  json: any;
  /** Resolves when the client closed the connection before the reply was complete. */
  aborted: Promise<void>;
}

export interface ProviderTestServer {
  /** "http://127.0.0.1:port" */
  url: string;
  requests: RecordedRequest[];
  reply(...replies: ScriptedReply[]): void;
  /** Forgets the recorded requests and the replies not yet given. */
  reset(): void;
  close(): Promise<void>;
}

export const json = (value: unknown, status = 200): ScriptedReply => ({
  status,
  contentType: 'application/json',
  pieces: [JSON.stringify(value)],
});

export const sse = (...pieces: Piece[]): ScriptedReply => ({ contentType: 'text/event-stream', pieces });

export const ndjson = (...pieces: Piece[]): ScriptedReply => ({ contentType: 'application/x-ndjson', pieces });

export const text = (body: string, status: number): ScriptedReply => ({ status, contentType: 'text/plain', pieces: [body] });

/** Starts a server on 127.0.0.1 with a port of the system's choice. */
export async function startProviderServer(): Promise<ProviderTestServer> {
  const requests: RecordedRequest[] = [];
  const queue: ScriptedReply[] = [];
  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      let parsed: unknown;
      try {
        parsed = JSON.parse(body);
      } catch {
        parsed = undefined;
      }
      let finished = false;
      const aborted = new Promise<void>((resolve) => res.on('close', () => (finished ? undefined : resolve())));
      requests.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body, json: parsed, aborted });
      const reply = queue.shift() ?? text('no reply scripted', 500);
      void (async () => {
        res.writeHead(reply.status ?? 200, { 'Content-Type': reply.contentType ?? 'text/plain' });
        for (const piece of reply.pieces) {
          if (res.destroyed) return;
          if (typeof piece === 'function') await piece();
          else await new Promise<void>((resolve) => res.write(piece, () => resolve()));
        }
        finished = true;
        res.end();
      })();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    reply: (...replies) => queue.push(...replies),
    reset: () => {
      requests.length = 0;
      queue.length = 0;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
