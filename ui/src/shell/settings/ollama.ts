// The page's way to the Ollama server of the settings.
import { DEFAULT_OLLAMA_URL } from './schema';

/** The server's address: the setting, or the default, without trailing slashes. */
export function ollamaBase(setting: string): string {
  return (setting.trim() || DEFAULT_OLLAMA_URL).replace(/\/+$/, '');
}

/** Sends a request for `path` ("/api/chat") to the Ollama server at `setting`'s address. */
export function ollamaFetch(setting: string, path: string, init?: RequestInit): Promise<Response> {
  return fetch(`${ollamaBase(setting)}${path}`, init);
}
