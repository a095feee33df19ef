import { ChevronDown, Pin, PinOff, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import { useTranslate } from '../shell/i18n';
import type { LlmProvider } from '../shell/settings';
import { MODEL_CATALOGUE, modelLabel } from './providers';

interface AssistantHeaderProps {
  /** What the assistant takes as its context: the view the user is in. */
  contextLabel: string;
  provider: LlmProvider;
  model: string;
  setModel(model: string): void;
  pinned: boolean;
  onClear(): void;
  onTogglePin(): void;
  onClose(): void;
}

/** The chip that names the model and opens the provider's models to choose from. */
function ModelPicker({ provider, model, setModel }: Pick<AssistantHeaderProps, 'provider' | 'model' | 'setModel'>) {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  return (
    <div className="model-chip-wrap">
      <button
        type="button"
        className="model-chip"
        title={t('assistant.model')}
        onClick={() => setOpen((value) => !value)}
        data-testid="model-chip"
      >
        {modelLabel(provider, model)}
        <ChevronDown size={12} />
      </button>
      {open && (
        <ul className="model-menu" role="listbox" data-testid="model-menu">
          {(MODEL_CATALOGUE[provider] ?? []).map((entry) => (
            <li key={entry.id}>
              <button
                type="button"
                role="option"
                aria-selected={entry.id === model}
                className={entry.id === model ? 'current' : ''}
                onClick={() => {
                  setModel(entry.id);
                  setOpen(false);
                }}
              >
                {entry.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The chat's title row: its context, the model and the panel's own buttons. */
export function AssistantHeader(props: AssistantHeaderProps) {
  const t = useTranslate();
  const pinLabel = props.pinned ? t('assistant.unpin') : t('assistant.pin');
  return (
    <header className="assistant-header">
      <div className="assistant-heading">
        <span className="assistant-title">{t('assistant.title')}</span>
        <span className="assistant-context" data-testid="assistant-context">
          {props.contextLabel}
        </span>
      </div>
      {props.model && <ModelPicker provider={props.provider} model={props.model} setModel={props.setModel} />}
      <div className="assistant-actions">
        <button
          type="button"
          className="icon-button"
          title={t('assistant.clearChat')}
          aria-label={t('assistant.clearChat')}
          onClick={props.onClear}
        >
          <Trash2 size={15} />
        </button>
        <button
          type="button"
          className="icon-button"
          title={pinLabel}
          aria-label={pinLabel}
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
  );
}
