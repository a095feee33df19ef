import { X } from 'lucide-react';
import { useTranslate } from '../shell/i18n';
import type { SessionNotice as Notice } from './useSessionRestore';

/** Why the last session did not come back, and where its file was kept. */
export function SessionNotice({ notice, onDismiss }: { notice: Notice; onDismiss(): void }) {
  const t = useTranslate();
  const reason = notice.kind === 'newer' ? t('app.sessionNewer') : t('app.sessionUnreadable', { detail: notice.detail });
  const kept = notice.keptAs ? t('app.sessionKeptAs', { path: notice.keptAs }) : t('app.sessionLeftInPlace');
  return (
    <div className="session-notice" role="alert" data-testid="session-notice" data-kind={notice.kind}>
      <span className="session-notice-text">
        {reason} {kept}
      </span>
      <button type="button" className="session-notice-close" aria-label={t('common.close')} onClick={onDismiss}>
        <X size={14} />
      </button>
    </div>
  );
}
