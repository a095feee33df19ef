import { useTranslate } from '../../shell/i18n';

interface DeletePhaseDialogProps {
  message: string;
  onCancel(): void;
  onConfirm(): void;
}

/** Asks before a phase that still has items is deleted; a press beside the dialog cancels. */
export function DeletePhaseDialog({ message, onCancel, onConfirm }: DeletePhaseDialogProps) {
  const t = useTranslate();
  return (
    <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onCancel()}>
      <div className="modal confirm" role="dialog" aria-modal="true" data-testid="delete-phase-confirm">
        <p>{message}</p>
        <div className="modal-actions">
          <button type="button" className="button" onClick={onCancel} autoFocus>
            {t('roadmap.confirmCancel')}
          </button>
          <button type="button" className="button danger" onClick={onConfirm} data-testid="delete-phase-confirm-button">
            {t('roadmap.confirmDelete')}
          </button>
        </div>
      </div>
    </div>
  );
}
