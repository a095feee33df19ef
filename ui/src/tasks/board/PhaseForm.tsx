import type { Phase } from '../../project/types';
import { useTranslate } from '../../shell/i18n';
import { phaseSuggestions } from './boardLogic';

interface PhaseFormProps {
  text: string;
  phases: readonly Phase[];
  onChange(text: string): void;
  onCreate(): void;
  onCancel(): void;
}

/** The form for a new phase, with names the board does not have yet to pick from. */
export function PhaseForm({ text, phases, onChange, onCreate, onCancel }: PhaseFormProps) {
  const t = useTranslate();
  return (
    <div className="board-phase-form" data-testid="add-phase-form">
      <div className="board-form">
        <input
          className="board-input grow"
          autoFocus
          placeholder={t('roadmap.phasePlaceholder')}
          value={text}
          onChange={(event) => onChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') onCreate();
            if (event.key === 'Escape') onCancel();
          }}
          data-testid="add-phase-name"
        />
        <button type="button" className="button primary" onClick={onCreate} data-testid="add-phase-create">
          {t('common.create')}
        </button>
        <button type="button" className="button" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
      <div className="board-suggestions">
        {phaseSuggestions(phases).map((name) => (
          <button key={name} type="button" className="board-suggestion" onClick={() => onChange(name)}>
            {name}
          </button>
        ))}
      </div>
    </div>
  );
}
