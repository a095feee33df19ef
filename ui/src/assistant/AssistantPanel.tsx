import { Send, Square } from 'lucide-react';
import { useState } from 'react';
import { useTranslate } from '../shell/i18n';
import type { LlmProvider } from '../shell/settings';
import type { VoiceInput } from '../shell/voice';
import { AssistantHeader } from './AssistantHeader';
import { ChipBar } from './ChipBar';
import { MessageList } from './MessageList';
import { useChatInput } from './useChatInput';
import type { Assistant } from './useAssistant';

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

/** The chat: its header, the conversation, the ready-made requests and the input. */
export function AssistantPanel(props: AssistantPanelProps) {
  const { assistant, provider, model, voice } = props;
  const t = useTranslate();
  const enabled = assistant.unavailable === null;
  const reason = assistant.unavailable ? t(`assistant.${assistant.unavailable}`) : '';
  const [focusInside, setFocusInside] = useState(false);
  const { input, setInput, inputRef, submit, onKeyDown, applyPrefix } = useChatInput({ assistant, enabled, voice, focusInside });

  const contextLabel =
    props.currentView === 'docs' ? t('context.knowledge') : props.currentView === 'tasks' ? t('context.roadmap') : t('context.terminal');

  return (
    <section
      className="assistant-panel-body"
      onFocus={() => setFocusInside(true)}
      onBlur={(event) => {
        const next = event.relatedTarget as Element | null;
        if (!next?.closest('.assistant-panel, .assistant-sidebar')) setFocusInside(false);
      }}
    >
      <AssistantHeader
        contextLabel={contextLabel}
        provider={provider}
        model={model}
        setModel={props.setModel}
        pinned={props.pinned}
        onClear={assistant.clear}
        onTogglePin={props.onTogglePin}
        onClose={props.onClose}
      />
      <MessageList assistant={assistant} unavailableReason={enabled ? null : reason} />
      {enabled && <ChipBar send={assistant.send} applyPrefix={applyPrefix} />}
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
