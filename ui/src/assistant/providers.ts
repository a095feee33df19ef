// The language-model providers the assistant can talk to: their models, default models and the
// rule for sending a temperature.
import type { LlmProvider } from '../shell/settings';

export interface ProviderInfo {
  id: LlmProvider;
  label: string;
  needsApiKey: boolean;
}

export const PROVIDERS: readonly ProviderInfo[] = [
  { id: 'openai', label: 'OpenAI', needsApiKey: true },
  { id: 'claude', label: 'Claude', needsApiKey: true },
  { id: 'google', label: 'Google', needsApiKey: true },
  { id: 'ollama', label: 'Ollama', needsApiKey: false },
];

export interface ModelInfo {
  id: string;
  label: string;
}

export const MODEL_CATALOGUE: Readonly<Record<LlmProvider, readonly ModelInfo[]>> = {
  openai: [
    { id: 'gpt-5.4', label: 'GPT-5.4' },
    { id: 'gpt-5.2', label: 'GPT-5.2' },
    { id: 'gpt-5-mini', label: 'GPT-5 Mini' },
    { id: 'gpt-4.1', label: 'GPT-4.1' },
    { id: 'gpt-4.1-mini', label: 'GPT-4.1 Mini' },
    { id: 'o4-mini', label: 'o4-mini (Reasoning)' },
    { id: 'o3', label: 'o3 (Reasoning)' },
  ],
  claude: [
    { id: 'claude-opus-4-6', label: 'Claude Opus 4.6' },
    { id: 'claude-sonnet-4-6', label: 'Claude Sonnet 4.6' },
    { id: 'claude-opus-4-5-20251101', label: 'Claude Opus 4.5' },
    { id: 'claude-sonnet-4-5-20250929', label: 'Claude Sonnet 4.5' },
    { id: 'claude-haiku-4-5-20251001', label: 'Claude Haiku 4.5' },
  ],
  google: [
    { id: 'gemini-3.1-pro-preview', label: 'Gemini 3.1 Pro (Preview)' },
    { id: 'gemini-3-flash-preview', label: 'Gemini 3 Flash (Preview)' },
    { id: 'gemini-2.5-pro', label: 'Gemini 2.5 Pro' },
    { id: 'gemini-2.5-flash', label: 'Gemini 2.5 Flash' },
  ],
  ollama: [
    { id: 'qwen3-coder:30b', label: 'Qwen 3 Coder (30B)' },
    { id: 'llama3.2:3b', label: 'Llama 3.2 (3B)' },
    { id: 'llama3.1:8b', label: 'Llama 3.1 (8B)' },
    { id: 'mistral', label: 'Mistral (7B)' },
  ],
};

/** The model used while the settings hold none. */
export const DEFAULT_MODELS: Readonly<Record<LlmProvider, string>> = {
  ollama: 'llama3.2:3b',
  claude: 'claude-sonnet-4-6',
  openai: 'gpt-5-mini',
  google: 'gemini-2.5-flash',
};

export function providerInfo(provider: string): ProviderInfo | undefined {
  return PROVIDERS.find((info) => info.id === provider);
}

/** The catalogue label of a model, or its id when the catalogue does not know it. */
export function modelLabel(provider: string, model: string): string {
  const models = MODEL_CATALOGUE[provider as LlmProvider] ?? [];
  return models.find((entry) => entry.id === model)?.label ?? model;
}

export function effectiveModel(provider: LlmProvider, model: string): string {
  return model || DEFAULT_MODELS[provider];
}

// OpenAI's reasoning models and the GPT-5 family refuse a temperature.
const NO_TEMPERATURE_PREFIXES = ['gpt-5', 'o1', 'o3', 'o4'];

/** Whether a temperature may be sent with this model (the Settings view greys its control out otherwise). */
export function supportsTemperature(provider: string, model: string): boolean {
  if (provider !== 'openai') return true;
  return !NO_TEMPERATURE_PREFIXES.some((prefix) => model.startsWith(prefix));
}

/** The temperature to send, or undefined for the provider's own default. */
export function temperatureToSend(provider: string, model: string, temperature: number | null): number | undefined {
  if (temperature === null || temperature === undefined) return undefined;
  return supportsTemperature(provider, model) ? temperature : undefined;
}
