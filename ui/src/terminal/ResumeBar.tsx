import { useSyncExternalStore } from 'react';
import { agentDisplayName } from '../agents/agentResume';
import { useTranslate } from '../shell/i18n';
import type { WorkspaceSession } from './workspaceSession';

export interface ResumeBarProps {
  session: WorkspaceSession;
  tabId: string;
  onResume(tabId: string): void;
  onResumeAll(): void;
}

/** "Claude Code was running here — Resume · Dismiss" above a restored tab whose agent can pick up its conversation. */
export function ResumeBar({ session, tabId, onResume, onResumeAll }: ResumeBarProps) {
  const t = useTranslate();
  const offers = useSyncExternalStore(session.subscribe, session.getOffers);
  const agent = offers.get(tabId);
  if (!agent) return null;
  return (
    <div className="terminal-resume-bar" role="status" data-testid="resume-bar" data-agent={agent.program}>
      <span className="terminal-resume-text">{t('terminal.agentWasRunning', { agent: agentDisplayName(agent.program) })}</span>
      <span aria-hidden="true">{' — '}</span>
      <button type="button" data-testid="resume-agent" onClick={() => onResume(tabId)}>
        {t('terminal.resumeAgent')}
      </button>
      <span aria-hidden="true">{' · '}</span>
      <button type="button" data-testid="resume-dismiss" onClick={() => session.dismiss(tabId)}>
        {t('terminal.dismissAgent')}
      </button>
      {offers.size > 1 && (
        <button type="button" className="terminal-resume-all" data-testid="resume-all" onClick={onResumeAll}>
          {t('terminal.resumeAll', { count: offers.size })}
        </button>
      )}
    </div>
  );
}
