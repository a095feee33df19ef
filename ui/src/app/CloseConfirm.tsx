import { useTranslate } from '../shell/i18n';
import { Modal } from './Modal';

/** Asks before quitting while a project is open. */
export function CloseConfirm({ onCancel, onConfirm }: { onCancel(): void; onConfirm(): void }) {
  const t = useTranslate();
  return (
    <Modal onDismiss={onCancel} className="confirm" testId="close-confirm">
      <p>{t('app.closeWarning')}</p>
      <div className="modal-actions">
        <button type="button" className="button" onClick={onCancel} data-testid="close-cancel">
          {t('common.cancel')}
        </button>
        <button type="button" className="button danger" onClick={onConfirm} data-testid="close-confirm-quit">
          {t('app.closeConfirm')}
        </button>
      </div>
    </Modal>
  );
}
