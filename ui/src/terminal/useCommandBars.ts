// The command bars of the workspace: each tab's text, the bar that has the focus, submitting a
// line or an agent shortcut, and where a finished voice transcript goes.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { writeToPty } from '../lib/commands';
import { useTranslate } from '../shell/i18n';
import type { VoiceInput } from '../shell/voice';
import { planSubmit, type RefusedSubmit, type Shortcut } from '../agents/agentCommands';
import { growToContent, resetHeight, type CommandBarProps } from './CommandBar';
import { terminalSafeText } from '../agents/safeTyping';

/** The help text is shown after the shell has printed its new prompt. */
const HELP_DELAY_MS = 100;

/** What the bar says when it refuses to type an agent line. */
const REFUSALS = {
  folder: 'terminal.unsafeFolder',
  model: 'terminal.unsafeModel',
  ollamaUrl: 'terminal.unsafeOllamaUrl',
} as const satisfies Record<RefusedSubmit['refused'], string>;

const ignore = () => {};

export interface CommandBarOptions {
  cwd?: string | null;
  codeAgentModel?: string;
  ollamaUrl?: string;
  showCommandBar: boolean;
  voice?: Pick<VoiceInput, 'transcript' | 'clearTranscript'>;
  /** The tab that dictated text goes to when no bar has the focus ("" when there is none). */
  focusedTerminal(): string;
  /** Shows text in a tab's pane without sending it to the shell. */
  showInPane(id: string, text: string): void;
}

export interface CommandBars {
  /** The properties of the bar under tab `id`, all but its voice button. */
  barProps(id: string): Omit<CommandBarProps, 'voice'>;
  /** A terminal pane took the focus: no bar has it any more. */
  blur(): void;
}

export function useCommandBars(options: CommandBarOptions): CommandBars {
  const t = useTranslate();
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [errors, setErrors] = useState<Record<string, RefusedSubmit>>({});
  const [focusedBar, setFocusedBar] = useState<string | null>(null);
  const inputs = useRef(new Map<string, HTMLTextAreaElement>());
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  // Values read by callbacks that outlive a render.
  const latest = useRef({ options, texts, focusedBar });
  useLayoutEffect(() => {
    latest.current = { options, texts, focusedBar };
  });

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const setError = (id: string, error: RefusedSubmit | null) =>
    setErrors((current) => {
      if (!error && !current[id]) return current;
      const { [id]: _dropped, ...others } = current;
      return error ? { ...others, [id]: error } : others;
    });
  const setText = (id: string, text: string) => {
    setTexts((current) => ({ ...current, [id]: text }));
    setError(id, null);
  };

  const submit = (id: string, shortcut?: Shortcut['command']) => {
    const { options: current, texts: now } = latest.current;
    const plan = planSubmit(shortcut ?? now[id] ?? '', {
      cwd: current.cwd,
      model: current.codeAgentModel,
      ollamaUrl: current.ollamaUrl,
    });
    if (!plan) return;
    if ('refused' in plan) {
      // The text stays in the bar, and the bar says why nothing was sent.
      setError(id, plan);
      return;
    }
    void writeToPty(id, plan.send).catch(ignore);
    const { show } = plan;
    if (show) {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        latest.current.options.showInPane(id, show);
      }, HELP_DELAY_MS);
      timers.current.add(timer);
    }
    setText(id, '');
    const input = inputs.current.get(id);
    if (input) resetHeight(input);
  };

  // A finished transcript goes to the focused command bar, or else is typed into the focused terminal.
  const transcript = options.voice?.transcript ?? '';
  useEffect(() => {
    const { options: current, texts: now, focusedBar: bar } = latest.current;
    const voice = current.voice;
    if (!transcript || !voice) return;
    // Text spoken into the assistant or a document editor is theirs.
    if (document.activeElement?.closest('.assistant-panel, .assistant-sidebar, .docs-editor')) return;
    if (current.showCommandBar && bar) {
      const text = now[bar] ?? '';
      setText(bar, text ? `${text} ${transcript}` : transcript);
      const input = inputs.current.get(bar);
      if (input) requestAnimationFrame(() => growToContent(input));
    } else {
      const id = current.focusedTerminal();
      const typed = terminalSafeText(transcript, 'keys');
      if (id && typed.ok) void writeToPty(id, typed.text).catch(ignore);
    }
    voice.clearTranscript();
  }, [transcript]);

  return {
    barProps: (id) => {
      const error = errors[id];
      return {
        tabId: id,
        text: texts[id] ?? '',
        error: error && t(REFUSALS[error.refused], { code: error.code }),
        model: options.codeAgentModel ?? '',
        onChange: (text) => setText(id, text),
        onSubmit: (shortcut) => submit(id, shortcut),
        onFocusChange: (focused) => setFocusedBar((current) => (focused ? id : current === id ? null : current)),
        inputRef: (element) => {
          if (element) inputs.current.set(id, element);
          else inputs.current.delete(id);
        },
      };
    },
    blur: () => setFocusedBar(null),
  };
}
