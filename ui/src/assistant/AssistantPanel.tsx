import { ChevronDown, ChevronRight, Pin, PinOff, Send, Square, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { TranslationKey } from '../shell/i18n';
import { useTranslate } from '../shell/i18n';
import { shortcutKeys } from '../shell/keys';
import type { LlmProvider } from '../shell/settings';
import type { VoiceInput } from '../shell/voice';
import { AssistantMarkdown } from './AssistantMarkdown';
import { MODEL_CATALOGUE, modelLabel } from './providers';
import type { Assistant } from './useAssistant';

/** The input grows with its text up to this height. */
const INPUT_MAX_HEIGHT = 120;

const HELP_CHIPS: [label: TranslationKey, prompt: TranslationKey][] = [
  ['assistant.helpApp', 'assistant.helpAppPrompt'],
  ['assistant.helpDelegation', 'assistant.helpDelegationPrompt'],
  ['assistant.helpTerminal', 'assistant.helpTerminalPrompt'],
  ['assistant.helpCodeAgent', 'assistant.helpCodeAgentPrompt'],
];
/** The window's keys on this platform, for the help prompts that name them. */
const helpKeys = () => ({
  newTab: shortcutKeys('newTab'),
  closeTab: shortcutKeys('closeTab'),
  splitVertical: shortcutKeys('splitVertical'),
  splitHorizontal: shortcutKeys('splitHorizontal'),
});
const COMMAND_CHIPS: [label: TranslationKey, prompt: TranslationKey][] = [
  ['quick.roadmap', 'quick.roadmapPrompt'],
  ['quick.architecture', 'quick.architecturePrompt'],
  ['quick.setupGuide', 'quick.setupGuidePrompt'],
];
const PREFIX_CHIPS: [label: TranslationKey, prefix: TranslationKey][] = [
  ['assistant.phase', 'assistant.prefixPhase'],
  ['assistant.task', 'assistant.prefixTask'],
  ['assistant.check', 'assistant.prefixCheck'],
  ['assistant.addKnowledge', 'assistant.prefixKnowledge'],
];

export type ContextView = 'terminal' | 'tasks' | 'docs' | 'settings';

export interface AssistantPanelProps {
  assistant: Assistant;
  currentView: ContextView;
  provider: LlmProvider;
  model: string;
  setModel(model: string): void;
  pinned: boolean;
  onTogglePin(): void;
  onClose(): void;
  voice: Pick<VoiceInput, 'transcript' | 'clearTranscript'>;
}

function ChipGroup({
  label,
  open,
  onToggle,
  children,
  testId,
}: {
  label: string;
  open: boolean;
  onToggle(): void;
  children: ReactNode;
  testId: string;
}) {
  return (
    <div className="chip-group" data-testid={testId}>
      <button type="button" className="chip-group-toggle" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        {label}
      </button>
      {open && <div className="chips">{children}</div>}
    </div>
  );
}

export function AssistantPanel(props: AssistantPanelProps) {
  const { assistant, provider, model, voice } = props;
  const t = useTranslate();
  const [input, setInput] = useState('');
  const enabled = assistant.unavailable === null;
  const reason = assistant.unavailable ? t(`assistant.${assistant.unavailable}`) : '';
  const [helpOpen, setHelpOpen] = useState(false);
  const [commandsOpen, setCommandsOpen] = useState(false);
  const [quickOpen, setQuickOpen] = useState(true);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [focusInside, setFocusInside] = useState(false);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const messagesRef = useRef<HTMLDivElement>(null);

  // Whenever the messages change the view follows the end of the conversation.
  useEffect(() => {
    const area = messagesRef.current;
    if (area && typeof area.scrollTo === 'function') area.scrollTo({ top: area.scrollHeight, behavior: 'smooth' });
  }, [assistant.messages, assistant.confirmation]);

  useEffect(() => {
    const field = inputRef.current;
    if (!field) return;
    // Measured from its single-row height, so that the field also shrinks again.
    field.style.height = '';
    if (field.scrollHeight > field.clientHeight) {
      const borders = field.offsetHeight - field.clientHeight;
      field.style.height = `${Math.min(field.scrollHeight + borders, INPUT_MAX_HEIGHT)}px`;
    }
  }, [input]);

  // Dictated text lands in the input while the focus is in the panel (the terminal leaves it alone then).
  const { transcript, clearTranscript } = voice;
  useEffect(() => {
    if (!transcript || !focusInside) return;
    setInput((text) => (text === '' || /\s$/.test(text) ? text + transcript : `${text} ${transcript}`));
    clearTranscript();
  }, [transcript, focusInside, clearTranscript, setInput]);

  const submit = () => {
    const text = input.trim();
    if (!text || assistant.loading || !enabled) return;
    setInput('');
    assistant.send(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      submit();
    }
  };
  const applyPrefix = (prefix: TranslationKey) => {
    setInput(t(prefix));
    requestAnimationFrame(() => {
      const field = inputRef.current;
      if (!field) return;
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    });
  };

  const contextLabel =
    props.currentView === 'docs' ? t('context.knowledge') : props.currentView === 'tasks' ? t('context.roadmap') : t('context.terminal');
  const problem = assistant.ollamaProblem;

  return (
    <section
      className="assistant-panel-body"
      onFocus={() => setFocusInside(true)}
      onBlur={(event) => {
        const next = event.relatedTarget as Element | null;
        if (!next?.closest('.assistant-panel, .assistant-sidebar')) setFocusInside(false);
      }}
    >
      <header className="assistant-header">
        <div className="assistant-heading">
          <span className="assistant-title">{t('assistant.title')}</span>
          <span className="assistant-context" data-testid="assistant-context">
            {contextLabel}
          </span>
        </div>
        {model && (
          <div className="model-chip-wrap">
            <button
              type="button"
              className="model-chip"
              title={t('assistant.model')}
              onClick={() => setPickerOpen((open) => !open)}
              data-testid="model-chip"
            >
              {modelLabel(provider, model)}
              <ChevronDown size={12} />
            </button>
            {pickerOpen && (
              <ul className="model-menu" role="listbox" data-testid="model-menu">
                {(MODEL_CATALOGUE[provider] ?? []).map((entry) => (
                  <li key={entry.id}>
                    <button
                      type="button"
                      role="option"
                      aria-selected={entry.id === model}
                      className={entry.id === model ? 'current' : ''}
                      onClick={() => {
                        props.setModel(entry.id);
                        setPickerOpen(false);
                      }}
                    >
                      {entry.label}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
        <div className="assistant-actions">
          <button
            type="button"
            className="icon-button"
            title={t('assistant.clearChat')}
            aria-label={t('assistant.clearChat')}
            onClick={assistant.clear}
          >
            <Trash2 size={15} />
          </button>
          <button
            type="button"
            className="icon-button"
            title={props.pinned ? t('assistant.unpin') : t('assistant.pin')}
            aria-label={props.pinned ? t('assistant.unpin') : t('assistant.pin')}
            onClick={props.onTogglePin}
            data-testid="assistant-pin"
          >
            {props.pinned ? <PinOff size={15} /> : <Pin size={15} />}
          </button>
          <button
            type="button"
            className="icon-button"
            title={t('assistant.close')}
            aria-label={t('assistant.close')}
            onClick={props.onClose}
          >
            <X size={15} />
          </button>
        </div>
      </header>

      <div className="assistant-messages" ref={messagesRef} data-testid="assistant-messages">
        {problem && (
          <p className="assistant-notice" role="status" data-testid="assistant-notice">
            {problem.kind === 'unreachable'
              ? t('assistantSetup.ollamaUnreachable', { url: problem.url })
              : t('assistantSetup.ollamaModelMissing', { model: problem.model, name: problem.model })}
          </p>
        )}
        {!enabled && (
          <p className="assistant-unavailable" data-testid="assistant-unavailable">
            {reason}
          </p>
        )}
        {enabled && assistant.messages.length === 0 && <p className="assistant-empty">{t('assistant.empty')}</p>}
        {assistant.messages.map((message) => (
          <div key={message.id} className={`assistant-message ${message.role}`} data-testid={`message-${message.role}`}>
            <div className="assistant-role">{message.role === 'user' ? t('assistant.you') : t('assistant.ai')}</div>
            {message.role === 'user' ? (
              <div className="assistant-text">{message.content}</div>
            ) : message.content ? (
              <AssistantMarkdown content={message.content} />
            ) : assistant.loading ? (
              <div className="typing-dots" aria-label="…">
                <span />
                <span />
                <span />
              </div>
            ) : (
              <div className="assistant-text">...</div>
            )}
          </div>
        ))}
        {assistant.toolsRefused && (
          <p className="assistant-notice" role="status" data-testid="assistant-no-tools">
            {t('settings.ollamaNoTools')}
          </p>
        )}
        {assistant.confirmation && (
          <div className="assistant-confirm" role="group" aria-label={t('delegation.confirm')} data-testid="delegation-confirm">
            <p className="assistant-confirm-question">{t('delegation.confirm')}</p>
            <dl>
              <dt>{t('delegation.task')}</dt>
              <dd data-testid="delegation-confirm-task">{assistant.confirmation.title}</dd>
              <dt>{t('delegation.agent')}</dt>
              <dd data-testid="delegation-confirm-agent">{assistant.confirmation.agent}</dd>
              <dt>{t('delegation.terminal')}</dt>
              <dd data-testid="delegation-confirm-terminal">{assistant.confirmation.terminal}</dd>
            </dl>
            <div className="assistant-confirm-buttons">
              <button
                type="button"
                className="button"
                onClick={() => assistant.answerConfirmation(false)}
                data-testid="delegation-dont-send"
              >
                {t('delegation.dontSend')}
              </button>
              <button
                type="button"
                className="button primary"
                onClick={() => assistant.answerConfirmation(true)}
                data-testid="delegation-send"
              >
                {t('delegation.send')}
              </button>
            </div>
          </div>
        )}
      </div>

      {enabled && (
        <div className="assistant-chips">
          <ChipGroup label={t('assistant.help')} open={helpOpen} onToggle={() => setHelpOpen((o) => !o)} testId="chips-help">
            {HELP_CHIPS.map(([label, prompt]) => (
              <button key={label} type="button" className="chip" onClick={() => assistant.send(t(prompt, helpKeys()))}>
                {t(label)}
              </button>
            ))}
          </ChipGroup>
          <ChipGroup
            label={t('assistant.commands')}
            open={commandsOpen}
            onToggle={() => setCommandsOpen((o) => !o)}
            testId="chips-commands"
          >
            {COMMAND_CHIPS.map(([label, prompt]) => (
              <button key={label} type="button" className="chip" onClick={() => assistant.send(t(prompt))}>
                {t(label)}
              </button>
            ))}
          </ChipGroup>
          <ChipGroup label={t('assistant.quickActions')} open={quickOpen} onToggle={() => setQuickOpen((o) => !o)} testId="chips-quick">
            {PREFIX_CHIPS.map(([label, prefix]) => (
              <button key={label} type="button" className="chip" onClick={() => applyPrefix(prefix)}>
                {t(label)}
              </button>
            ))}
          </ChipGroup>
        </div>
      )}

      <div className="assistant-input-row">
        <textarea
          ref={inputRef}
          className="assistant-input"
          rows={1}
          value={input}
          disabled={!enabled}
          placeholder={enabled ? t('assistant.placeholder') : reason}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          data-testid="assistant-input"
        />
        {assistant.loading ? (
          <button
            type="button"
            className="send-button stop"
            title={t('assistant.abort')}
            aria-label={t('assistant.abort')}
            onClick={assistant.abort}
            data-testid="assistant-stop"
          >
            <Square size={14} />
          </button>
        ) : (
          <button
            type="button"
            className="send-button"
            title={t('assistant.send')}
            aria-label={t('assistant.send')}
            disabled={!enabled || input.trim() === ''}
            onClick={submit}
            data-testid="assistant-send"
          >
            <Send size={15} />
          </button>
        )}
      </div>
    </section>
  );
}
