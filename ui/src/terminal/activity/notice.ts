import type { Translate } from '../../shell/i18n';
import type { ActivityNotice } from './activityStore';

/** The title and body of the desktop notification for a notice: the program and the tab it runs in. */
export function noticeText(notice: ActivityNotice, t: Translate): { title: string; body: string } {
  const program = notice.program || notice.tabName;
  let title: string;
  if (notice.state === 'waiting') title = t('terminal.notifyWaiting', { program });
  else if (notice.exitStatus) title = t('terminal.notifyFailed', { program, status: notice.exitStatus });
  else title = t('terminal.notifyDone', { program });
  return { title, body: notice.tabName };
}
