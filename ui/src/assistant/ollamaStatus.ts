// Whether the local model server can answer: the assistant works without any key when Ollama runs
// with the chosen model, and says plainly what is missing when it does not.
import { ollamaBase, ollamaFetch } from '../shell/settings';

export type OllamaStatus =
  { kind: 'ready' } | { kind: 'unreachable'; url: string } | { kind: 'modelMissing'; model: string; installed: string[] };

/** A model the server lists under its full name or with the implied ":latest" tag. */
export function hasModel(installed: readonly string[], model: string): boolean {
  return installed.some((name) => name === model || name === `${model}:latest`);
}

/**
 * Asks the server at `url` for its models (GET /api/tags). A server that does not answer, or
 * answers with a failed status, counts as unreachable.
 */
export async function checkOllama(url: string, model: string, signal?: AbortSignal): Promise<OllamaStatus> {
  const base = ollamaBase(url);
  let installed: string[];
  try {
    const response = await ollamaFetch(url, '/api/tags', { signal });
    if (!response.ok) return { kind: 'unreachable', url: base };
    const reply = (await response.json()) as { models?: { name?: unknown }[] };
    installed = (Array.isArray(reply?.models) ? reply.models : [])
      .map((entry) => (typeof entry?.name === 'string' ? entry.name : ''))
      .filter((name) => name !== '');
  } catch (error) {
    if (signal?.aborted) throw error;
    return { kind: 'unreachable', url: base };
  }
  return hasModel(installed, model) ? { kind: 'ready' } : { kind: 'modelMissing', model, installed };
}
