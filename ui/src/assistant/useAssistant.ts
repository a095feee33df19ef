// The assistant of one window: its conversation, its provider client and the storing of the
// conversation with the open project. It outlives the panel, so a reply goes on while the panel
// is closed.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { Project } from '../project';
import type { ChatMessage } from '../project';
import type { LlmProvider } from '../shell/settings';
import type { ToolStoreActions } from './applyTools';
import { ChatSession, type ChatSnapshot } from './chatSession';
import { LlmClient, type ClientConfig } from './client';
import type { AssistantDelegation, DelegationRequest } from './delegationRequest';
import { checkOllama, type OllamaStatus } from './ollamaStatus';
import { effectiveModel, providerInfo } from './providers';
import { sendToAssistant } from './sendProcedure';

export interface AssistantSettings {
  llmProvider: LlmProvider;
  llmApiKeys: Readonly<Record<string, string>>;
  llmModel: string;
  llmTemperature: number | null;
  ollamaUrl: string;
}

export interface AssistantInputs {
  project: Project | null;
  settings: AssistantSettings;
  lang: string;
  store: ToolStoreActions & { updateChatMessages(messages: ChatMessage[]): void };
  delegation?: AssistantDelegation;
  /** Other addresses for the hosted providers' APIs. */
  apiBases?: ClientConfig['apiBases'];
  /** The panel is shown: the local model server is asked what it has. */
  visible?: boolean;
}

/** Why the assistant cannot be used, or null when it can. */
export type Unavailable = 'noProject' | 'noApiKey' | null;

export function unavailableReason(project: Project | null, settings: AssistantSettings): Unavailable {
  if (!project) return 'noProject';
  const info = providerInfo(settings.llmProvider);
  if (info && !info.needsApiKey) return null;
  return settings.llmApiKeys[settings.llmProvider]?.trim() ? null : 'noApiKey';
}

export interface Assistant extends ChatSnapshot {
  unavailable: Unavailable;
  /** What the local model server lacks, while Ollama is the provider; null when nothing is known to be missing. */
  ollamaProblem: Exclude<OllamaStatus, { kind: 'ready' }> | null;
  /** A task the model asks to send to a coding agent, waiting for the user's answer; null when none. */
  confirmation: DelegationRequest | null;
  /** The user's answer to the confirmation: true for "Send". */
  answerConfirmation(send: boolean): void;
  send(text: string): void;
  abort(): void;
  clear(): void;
  /** Asks the local model server again (after the panel opens). */
  recheck(): void;
}

/**
 * Test hook: end-to-end tests point the hosted providers at a local stand-in through
 * `window.__brindlewickApiBases`. What the page may reach is still decided by its
 * Content-Security-Policy, which allows only the providers' own hosts and the Ollama server.
 */
function pageApiBases(): AssistantInputs['apiBases'] {
  const value = (globalThis as { __brindlewickApiBases?: unknown }).__brindlewickApiBases;
  return typeof value === 'object' && value !== null ? (value as AssistantInputs['apiBases']) : undefined;
}

const clientConfig = (settings: AssistantSettings, apiBases = pageApiBases()): ClientConfig => ({
  provider: settings.llmProvider,
  apiKey: settings.llmApiKeys[settings.llmProvider] ?? '',
  model: settings.llmModel,
  temperature: settings.llmTemperature,
  ollamaUrl: settings.ollamaUrl,
  apiBases,
});

const stopped = () => Object.assign(new Error('The reply was stopped'), { name: 'AbortError' });

/** The one question of a send that waits for the user; stopping the reply withdraws it. */
function useConfirmation() {
  const [request, setRequest] = useState<DelegationRequest | null>(null);
  const pending = useRef<{ resolve(send: boolean): void; reject(error: Error): void } | null>(null);
  const settle = useCallback((answer: boolean | Error) => {
    const waiting = pending.current;
    pending.current = null;
    setRequest(null);
    if (answer instanceof Error) waiting?.reject(answer);
    else waiting?.resolve(answer);
  }, []);
  const ask = useCallback(
    (next: DelegationRequest) =>
      new Promise<boolean>((resolve, reject) => {
        pending.current?.reject(stopped());
        pending.current = { resolve, reject };
        setRequest(next);
      }),
    [],
  );
  const answer = useCallback((send: boolean) => settle(send), [settle]);
  const withdraw = useCallback(() => settle(stopped()), [settle]);
  return { request, ask, answer, withdraw };
}

export function useAssistant(inputs: AssistantInputs): Assistant {
  const { project, settings } = inputs;
  const [chat] = useState(() => new ChatSession());
  const [client] = useState(() => new LlmClient(clientConfig(settings, inputs.apiBases)));
  const snapshot = useSyncExternalStore(chat.subscribe, chat.getSnapshot, chat.getSnapshot);
  const latest = useRef(inputs);
  const confirmation = useConfirmation();
  const { withdraw } = confirmation;
  // A window whose assistant goes away leaves no request running and no question open.
  useEffect(
    () => () => {
      client.abort();
      withdraw();
    },
    [client, withdraw],
  );
  useEffect(() => {
    latest.current = inputs;
    client.setConfig(clientConfig(inputs.settings, inputs.apiBases));
  });

  // The conversation follows the open project. A reply still running for the previous project is
  // stopped: its tool calls would otherwise change the project that is open now.
  const projectId = project?.id ?? null;
  const stored = project?.chatMessages;
  const synced = useRef('[]');
  useEffect(() => {
    client.abort();
    withdraw();
    const list = latest.current.project?.chatMessages ?? [];
    chat.load(list);
    synced.current = JSON.stringify(list);
  }, [projectId, chat, client, withdraw]);

  // The stored conversation may arrive after the project opened (its data load), or come from
  // another window's save; it is taken when no reply is running.
  useEffect(() => {
    const text = JSON.stringify(stored ?? []);
    if (chat.getSnapshot().loading || text === synced.current) return;
    chat.load(stored ?? []);
    synced.current = text;
  }, [stored, chat]);

  const count = snapshot.messages.length;
  const { loading } = snapshot;
  useEffect(() => {
    if (!projectId) return;
    const text = JSON.stringify(chat.messages);
    if (text === synced.current) return;
    synced.current = text;
    latest.current.store.updateChatMessages([...chat.messages]);
  }, [count, loading, projectId, chat]);

  const unavailable = unavailableReason(project, settings);

  // Local first: with Ollama as the provider, say plainly when its server or model is missing.
  const [ollama, setOllama] = useState<OllamaStatus | null>(null);
  const [checks, setChecks] = useState(0);
  const usesOllama = settings.llmProvider === 'ollama' && unavailable === null && inputs.visible !== false;
  const model = effectiveModel('ollama', settings.llmModel);
  useEffect(() => {
    if (!usesOllama) return setOllama(null);
    const controller = new AbortController();
    checkOllama(settings.ollamaUrl, model, controller.signal).then(setOllama, () => {});
    return () => controller.abort();
  }, [usesOllama, settings.ollamaUrl, model, checks]);

  const send = useCallback(
    (text: string) => {
      const current = latest.current;
      client.setConfig(clientConfig(current.settings, current.apiBases));
      void sendToAssistant(text, {
        chat,
        client,
        lang: current.lang,
        project: () => latest.current.project,
        store: current.store,
        delegation: current.delegation,
        confirm: confirmation.ask,
      }).then(() => {
        // A failed reply may mean the local server went away; look again.
        const last = chat.messages.at(-1);
        if (latest.current.settings.llmProvider === 'ollama' && last?.content.startsWith('Error: ')) setChecks((n) => n + 1);
      });
    },
    [chat, client, confirmation.ask],
  );

  const { request, answer } = confirmation;
  return useMemo(
    () => ({
      ...snapshot,
      unavailable,
      ollamaProblem: usesOllama && ollama && ollama.kind !== 'ready' ? ollama : null,
      confirmation: request,
      answerConfirmation: answer,
      send,
      abort: () => {
        client.abort();
        withdraw();
      },
      clear: () => {
        withdraw();
        chat.clear();
      },
      recheck: () => setChecks((n) => n + 1),
    }),
    [snapshot, unavailable, usesOllama, ollama, request, answer, send, client, withdraw, chat],
  );
}
