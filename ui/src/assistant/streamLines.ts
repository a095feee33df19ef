// Streamed replies arrive in pieces that do not respect line ends: a line may be split across two
// pieces, and a multi-byte character across two chunks of bytes. Both kinds of stream the providers
// use (server-sent events and newline-delimited JSON) are read line by line from here.

/**
 * Calls `onLine` for every complete line of the body, in order; answers the rest after the last
 * line break once the body has ended. Rejects with the reader's error (a cancellation among them).
 */
export async function readLines(body: ReadableStream<Uint8Array>, onLine: (line: string) => void): Promise<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split('\n');
      buffer = lines.pop() ?? '';
      for (const line of lines) onLine(line.endsWith('\r') ? line.slice(0, -1) : line);
    }
    buffer += decoder.decode();
    return buffer;
  } finally {
    reader.releaseLock();
  }
}

/** Parses JSON, or answers undefined for text that is not JSON (such lines are skipped). */
export function parseJsonOrSkip(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * Reads server-sent events: only lines that begin with "data: " count, and the data "[DONE]" is
 * skipped. `pieceOf` takes the parsed data of one event and answers its text piece, if any.
 */
export async function readServerSentText(
  body: ReadableStream<Uint8Array>,
  pieceOf: (event: unknown) => string | undefined,
  onUpdate: (textSoFar: string) => void,
): Promise<string> {
  let text = '';
  await readLines(body, (line) => {
    if (!line.startsWith('data: ')) return;
    const data = line.slice(6);
    if (data === '[DONE]') return;
    const event = parseJsonOrSkip(data);
    if (event === undefined) return;
    const piece = pieceOf(event);
    if (typeof piece !== 'string' || piece === '') return;
    text += piece;
    onUpdate(text);
  });
  return text;
}

/** Reads newline-delimited JSON; a rest without a final line break is read as a last line. */
export async function readJsonLinesText(
  body: ReadableStream<Uint8Array>,
  pieceOf: (line: unknown) => string | undefined,
  onUpdate: (textSoFar: string) => void,
): Promise<string> {
  let text = '';
  const take = (line: string) => {
    if (line.trim() === '') return;
    const parsed = parseJsonOrSkip(line);
    if (parsed === undefined) return;
    const piece = pieceOf(parsed);
    if (typeof piece !== 'string' || piece === '') return;
    text += piece;
    onUpdate(text);
  };
  const rest = await readLines(body, take);
  take(rest);
  return text;
}
