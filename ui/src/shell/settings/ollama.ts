// The page's way to the Ollama server of the settings. In the app the page does not reach the
// server itself: it asks the host under app://localhost/ollama/, and the host forwards the request
// to the address that settings.json holds at that moment (streaming the answer back). So a changed
// address is used by every open window at once, and the page's policy allows no other server.
import { DEFAULT_OLLAMA_URL } from './schema';
import { settingsDocument } from './settingsDocument';

/** Where the host takes the page's requests for the Ollama server. */
export const OLLAMA_FORWARD_BASE = 'app://localhost/ollama';

/** The server's address: the setting, or the default, without trailing slashes. */
export function ollamaBase(setting: string): string {
  return (setting.trim() || DEFAULT_OLLAMA_URL).replace(/\/+$/, '');
}

const inApp = () => globalThis.location?.protocol === 'app:';

/**
 * Sends a request for `path` ("/api/chat") to the Ollama server. In the app it goes through the
 * host, after this window's own changes to the settings have been written, so a request made
 * right after the address was typed reaches the new address. Elsewhere (a development server,
 * tests) it goes straight to `setting`'s address.
 */
export async function ollamaFetch(setting: string, path: string, init?: RequestInit): Promise<Response> {
  if (!inApp()) return fetch(`${ollamaBase(setting)}${path}`, init);
  await settingsDocument.idle();
  init?.signal?.throwIfAborted();
  return fetch(`${OLLAMA_FORWARD_BASE}${path}`, init);
}
