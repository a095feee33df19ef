import { Pin, PinOff, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslate } from '../i18n';
import './panel.css';

export interface PanelFrameProps {
  isPinned: boolean;
  onTogglePin(): void;
  onClose(): void;
}

/** The header row of a side panel: its own content at the left, pin and close at the right. */
export function PanelHeader({ isPinned, onTogglePin, onClose, children }: PanelFrameProps & { children: ReactNode }) {
  const t = useTranslate();
  return (
    <div className="panel-header">
      <div className="panel-header-content">{children}</div>
      <button
        type="button"
        className="panel-icon"
        title={t(isPinned ? 'assistant.unpin' : 'assistant.pin')}
        onClick={onTogglePin}
        data-testid="panel-pin"
      >
        {isPinned ? <PinOff size={14} /> : <Pin size={14} />}
      </button>
      <button type="button" className="panel-icon" title={t('common.close')} onClick={onClose} data-testid="panel-close">
        <X size={14} />
      </button>
    </div>
  );
}
