// The conversation the panel shows: its messages and whether a reply is being produced. Held
// outside React so that a send, which runs over several requests, always works on the latest state.
import { newId, nowIso, type ChatMessage } from '../project';
import { Listeners } from '../lib/listeners';

export interface ChatSnapshot {
  messages: readonly ChatMessage[];
  loading: boolean;
  /** The model of the last reply refused the tools and answered in text only. */
  toolsRefused: boolean;
}

/** Writes of one send; they do nothing once the conversation was cleared or replaced. */
export interface ChatWriter {
  setLastAssistant(content: string): void;
  noteToolsRefused(): void;
}

export class ChatSession {
  private snapshot: ChatSnapshot = { messages: [], loading: false, toolsRefused: false };
  private readonly listeners = new Listeners();
  /** Changes when the conversation is cleared or replaced, so late writes of a send are dropped. */
  private epoch = 0;
  /** The latest send; only it ends the loading state. */
  private sendToken = 0;

  readonly getSnapshot = (): ChatSnapshot => this.snapshot;

  readonly subscribe = this.listeners.subscribe;

  get messages(): readonly ChatMessage[] {
    return this.snapshot.messages;
  }

  add(role: ChatMessage['role'], content: string): ChatMessage {
    const message: ChatMessage = { id: newId(), role, content, timestamp: nowIso() };
    this.publish({ messages: [...this.snapshot.messages, message] });
    return message;
  }

  /** Replaces the content of the last message whose role is "assistant". */
  setLastAssistant(content: string): void {
    const messages = [...this.snapshot.messages];
    for (let i = messages.length - 1; i >= 0; i--) {
      if (messages[i].role !== 'assistant') continue;
      if (messages[i].content === content) return;
      messages[i] = { ...messages[i], content };
      this.publish({ messages });
      return;
    }
  }

  clear(): void {
    this.load([]);
  }

  load(messages: readonly ChatMessage[]): void {
    this.epoch++;
    this.publish({ messages: [...messages], toolsRefused: false });
  }

  writer(): ChatWriter {
    const epoch = this.epoch;
    return {
      setLastAssistant: (content) => {
        if (epoch === this.epoch) this.setLastAssistant(content);
      },
      noteToolsRefused: () => {
        if (epoch === this.epoch) this.publish({ toolsRefused: true });
      },
    };
  }

  /** Marks the chat as loading; answers the token that ends it. */
  beginSend(): number {
    this.publish({ loading: true, toolsRefused: false });
    return ++this.sendToken;
  }

  /** Ends the loading state, unless a later send is still running. */
  endSend(token: number): void {
    if (token === this.sendToken) this.publish({ loading: false });
  }

  private publish(change: Partial<ChatSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    this.listeners.notify();
  }
}
