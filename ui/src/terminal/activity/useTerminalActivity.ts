import { useEffect, useRef, useState } from 'react';
import { getTerminalActivity } from '../../lib/commands';
import { listen } from '../../lib/events';
import { showNotification } from '../../lib/notifications';
import { useTranslate } from '../../shell/i18n';
import { parseActivity, TerminalActivityStore } from './activityStore';
import { noticeText } from './notice';

/**
 * The activity store of this window: fed by the host's "terminal-activity" events (and the states
 * answered at start), told when the window gains and loses the focus, and raising desktop
 * notifications while `notificationsOn`.
 */
export function useTerminalActivity(notificationsOn: boolean): TerminalActivityStore {
  const t = useTranslate();
  const latest = useRef({ notificationsOn, t });
  useEffect(() => {
    latest.current = { notificationsOn, t };
  });
  const [store] = useState(
    () =>
      new TerminalActivityStore((notice) => {
        if (!latest.current.notificationsOn) return;
        const text = noticeText(notice, latest.current.t);
        showNotification({ terminalId: notice.terminalId, ...text }).catch((error) =>
          console.warn('[Terminal] the notification was not shown:', error),
        );
      }),
  );

  useEffect(() => {
    let stop = () => {};
    try {
      stop = listen('terminal-activity', (payload) => {
        const activity = parseActivity(payload);
        if (activity) store.receive(activity);
      });
      getTerminalActivity().then(
        (activities) => store.seed(activities),
        () => {},
      );
    } catch (error) {
      console.warn('[Terminal] terminal activity is not followed:', error);
    }
    const focus = () => store.setFocused(document.hasFocus());
    focus();
    window.addEventListener('focus', focus);
    window.addEventListener('blur', focus);
    return () => {
      stop();
      window.removeEventListener('focus', focus);
      window.removeEventListener('blur', focus);
    };
  }, [store]);
  return store;
}
