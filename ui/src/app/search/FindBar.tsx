import { forwardRef, type KeyboardEvent } from 'react';
import { ChevronDown, ChevronUp, X } from 'lucide-react';
import { useTranslate } from '../../shell/i18n';
import { countText } from './searchLogic';

interface FindBarProps {
  text: string;
  count: number | null;
  onTextChange(text: string): void;
  onStep(direction: 'next' | 'prev'): void;
  onClose(): void;
}

/** The small bar at the top right of the main area that counts and steps through matches. */
export const FindBar = forwardRef<HTMLInputElement, FindBarProps>(function FindBar(
  { text, count, onTextChange, onStep, onClose },
  inputRef,
) {
  const t = useTranslate();
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onStep(event.shiftKey ? 'prev' : 'next');
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <div className="find-bar" data-testid="find-bar">
      <input
        ref={inputRef}
        className="find-bar-input"
        data-testid="find-bar-input"
        value={text}
        placeholder={t('search.placeholder')}
        onChange={(event) => onTextChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <span className="find-bar-count" data-testid="find-bar-count">
        {countText(count, t)}
      </span>
      <button type="button" title={t('search.previous')} onClick={() => onStep('prev')}>
        <ChevronUp size={14} />
      </button>
      <button type="button" title={t('search.next')} onClick={() => onStep('next')}>
        <ChevronDown size={14} />
      </button>
      <button type="button" title={t('search.close')} data-testid="find-bar-close" onClick={onClose}>
        <X size={14} />
      </button>
    </div>
  );
});
