import { Check, LoaderCircle } from 'lucide-react';
import { useTranslate, type TranslationKey } from '../../shell/i18n';
import type { ActivityMark as Mark } from './activityStore';
import { useActivityMark, useActivityProgram } from './activityHooks';
import './activity.css';

const LABELS: Record<Mark, TranslationKey> = {
  running: 'terminal.activityRunning',
  waiting: 'terminal.activityWaiting',
  done: 'terminal.activityDone',
};
const LABELS_OF_PROGRAM: Record<Mark, TranslationKey> = {
  running: 'terminal.activityRunningOf',
  waiting: 'terminal.activityWaitingOf',
  done: 'terminal.activityDoneOf',
};

/**
 * The small state mark of a tab: a spinner while its program works, a dot while it waits, a check once
 * it ended. Its tooltip names the program when the host could name it.
 */
export function ActivityMark({ mark, program = null }: { mark: Mark | null; program?: string | null }) {
  const t = useTranslate();
  if (!mark) return null;
  const label = program ? t(LABELS_OF_PROGRAM[mark], { program }) : t(LABELS[mark]);
  return (
    <span className={`terminal-activity-mark ${mark}`} data-activity={mark} title={label} aria-label={label} role="img">
      {mark === 'running' && <LoaderCircle size={12} />}
      {mark === 'waiting' && <span className="terminal-activity-dot" />}
      {mark === 'done' && <Check size={12} />}
    </span>
  );
}

/** The mark of the tab of terminal `id`, from the window's activity store. */
export function TabActivityMark({ id }: { id: string }) {
  return <ActivityMark mark={useActivityMark(id)} program={useActivityProgram(id)} />;
}
