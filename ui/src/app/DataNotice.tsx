import { useState } from 'react';
import { TriangleAlert } from 'lucide-react';
import { useTranslate } from '../shell/i18n';

interface DataNoticeProps {
  projectPath: string;
  error: string;
  /** Keeps a copy of the file, then starts from empty data; rejects with the host's error. */
  onKeepCopyAndReset(): Promise<unknown>;
  /** Keeps a copy of the file, then writes this window's data back; absent when the window has none. */
  onRestoreWindowCopy?(): Promise<unknown>;
}

/** Shown instead of a project's data while its project.json cannot be used. */
export function DataNotice({ projectPath, error, onKeepCopyAndReset, onRestoreWindowCopy }: DataNoticeProps) {
  const t = useTranslate();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setFailure(null);
    try {
      await action();
    } catch (reason) {
      setFailure(String(reason));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="data-notice" role="alert" data-testid="data-notice">
      <TriangleAlert size={18} />
      <div>
        <strong>{t('shell.dataUnusable')}</strong>
        <p>{t('shell.dataUnusableDetail', { file: `${projectPath}/.brindlewick/project.json`, error })}</p>
        {failure && <p className="data-notice-failure">{t('shell.copyFailed', { error: failure })}</p>}
        <div className="data-notice-actions">
          {onRestoreWindowCopy && (
            <button
              type="button"
              className="button"
              disabled={busy}
              onClick={() => run(onRestoreWindowCopy)}
              data-testid="data-notice-restore"
            >
              {t('shell.keepCopyAndRestore')}
            </button>
          )}
          <button type="button" className="button" disabled={busy} onClick={() => run(onKeepCopyAndReset)} data-testid="data-notice-reset">
            {t('shell.keepCopyAndReset')}
          </button>
        </div>
      </div>
    </div>
  );
}
